// The question the window asks before an Access book from the earlier program is opened: convert
// it now, keeping the original beside it, or open it read-only for this run.
#pragma once

#include "base/message_box.h"
#include "records/open/record_source.h"

// Asks through `messages`, which must outlive the question.
AskToConvert conversionQuestion(MessageBox &messages);
