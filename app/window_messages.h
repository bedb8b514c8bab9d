// What the window says of a failure: the record core's failure names what happened, and the
// window adds what it means at its controls (what stays in the boxes, when a book in use is
// tried again).
#pragma once

#include "base/failure.h"

QString windowMessage(const Failure &failure);
