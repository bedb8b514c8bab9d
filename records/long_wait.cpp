/*
 * Times a wait from its construction, tells the installed watcher at most once that it is long,
 * and reports the end on destruction. No timer runs here, so the waiting code must keep calling
 * stillWaiting().
 */
#include "records/long_wait.h"

#include <algorithm>
#include <utility>

namespace {

// The one watcher the window installs for its lifetime. Waits happen on the main thread only.
LongWaitWatcher *&installedWatcher()
{
    static LongWaitWatcher *watcher = nullptr;
    return watcher;
}

std::chrono::seconds &installedCap()
{
    static std::chrono::seconds cap{0};
    return cap;
}

} // namespace

void setDeadlineCap(std::chrono::seconds cap)
{
    installedCap() = cap;
}

std::chrono::seconds deadlineCap()
{
    return installedCap();
}

LongWaitWatcher *setLongWaitWatcher(LongWaitWatcher *watcher)
{
    return std::exchange(installedWatcher(), watcher);
}

LongWait::LongWait()
    : started_(std::chrono::steady_clock::now())
{
}

LongWait::~LongWait()
{
    // The watcher that heard the beginning hears the end, even if another was installed meanwhile.
    if (told_)
        told_->longWaitEnds();
}

std::chrono::milliseconds LongWait::untilLong() const
{
    if (told_)
        return std::chrono::milliseconds::zero();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    // After 120 ms this gives 380; after 700 ms zero, not -200.
    return std::max(kLongWait - waited, std::chrono::milliseconds::zero());
}

void LongWait::stillWaiting()
{
    if (told_ || untilLong() > std::chrono::milliseconds::zero())
        return;
    // With no watcher installed this stays null, so a later call tries again.
    told_ = installedWatcher();
    if (told_)
        told_->longWaitBegins();
}
