// The one failure path of every window: a handler runs to completion, or a Failure ends it and
// is shown in a modal message titled "Address Book"; either way the program goes on.
#pragma once

#include "base/message_box.h"

#include <functional>

void runHandler(MessageBox &messages, const std::function<void()> &handler);
