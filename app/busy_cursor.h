// The busy cursor while a call to the book's server has waited longer than half a second: the
// record core tells of such a wait (records/long_wait.h) and this shows it, for as long as the
// object lives (the main window's life).
#pragma once

#include "records/long_wait.h"

class BusyCursorDuringLongWaits final : public LongWaitWatcher {
public:
    BusyCursorDuringLongWaits();
    ~BusyCursorDuringLongWaits() override;
    BusyCursorDuringLongWaits(const BusyCursorDuringLongWaits &) = delete;
    BusyCursorDuringLongWaits &operator=(const BusyCursorDuringLongWaits &) = delete;

    void longWaitBegins() override;
    void longWaitEnds() override;
};
