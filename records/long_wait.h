// A call to a book's server can take a while. Once one has waited half a second the window shows
// that it is busy, and stops when the call ends; the record core has no widgets, so the window
// hands in a watcher that does so, and the tool none.
#pragma once

#include <chrono>

class LongWaitWatcher {
public:
    virtual ~LongWaitWatcher() = default;
    virtual void longWaitBegins() = 0;
    virtual void longWaitEnds() = 0;
};

// How long a wait goes before the watcher hears of it.
inline constexpr std::chrono::milliseconds kLongWait{500};

// The watcher of every wait from now on; nullptr for none. The caller keeps it alive until it
// sets another. Returns the one it replaces.
LongWaitWatcher *setLongWaitWatcher(LongWaitWatcher *watcher);

// A deadline shorter than a call's own for every call to a server from now on: an ending that
// nobody asked for waits no longer than it. Zero, the default, leaves each call its own.
void setDeadlineCap(std::chrono::seconds cap);
std::chrono::seconds deadlineCap();

// One wait, for as long as it lives: the watcher hears of it once it has lasted kLongWait (the
// waiting code calls stillWaiting() as it goes on), and of its end.
class LongWait {
public:
    LongWait();
    ~LongWait();
    LongWait(const LongWait &) = delete;
    LongWait &operator=(const LongWait &) = delete;

    void stillWaiting();
    // How long until the watcher is to hear of this wait; zero once it has.
    std::chrono::milliseconds untilLong() const;

private:
    std::chrono::steady_clock::time_point started_;
    LongWaitWatcher *told_ = nullptr;
};
