// What the window says of a failure: the record core's failure names what happened, and the
// window adds what it means at its controls (what stays in the boxes, when a book in use is
// tried again, how a damaged book's entries are recovered while the program is closed).
#pragma once

#include "base/failure.h"
#include "records/record_notice.h"

QString windowMessage(const Failure &failure);
// What the window says of a notice of the record source.
QString windowMessage(const RecordNotice &notice);
