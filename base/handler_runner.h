// Runs one handler to its end: the window that dispatches events hands this in, so that a
// Failure thrown inside a control's own handling is shown to the user like any other.
#pragma once

#include <functional>

using HandlerRunner = std::function<void(const std::function<void()> &)>;
