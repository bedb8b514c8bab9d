// How much opening a book may take, and how long it waits for another program's lock. A book from elsewhere can hold a
// view that never ends (a recursive query) or takes minutes; opening reads the keys through that view, so without a
// limit the program would hang before any window shows while its memory grows. Past the
// budget, opening is refused with a message and the window opens with no book.
#pragma once

#include <sqlite3.h>

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>

struct OpenBudget {
    // A million entries open in about a tenth of a second.
    std::chrono::milliseconds time{10'000};
    // SQLite's own memory while opening (a view that sorts or recurses spends it).
    std::int64_t sqliteBytes = std::int64_t{512} << 20;
    // The keys held for the cursor, 8 bytes each.
    std::size_t entries = 20'000'000;
    // How long opening, and later each store, waits for another program's lock on the file
    // before saying the book is in use.
    std::chrono::milliseconds lockWait{5'000};
    // A file smaller than this has its damage check waited for at opening, as it costs a few
    // milliseconds at most; a bigger one opens before its verdict is in (SqliteRecordset::open).
    std::int64_t checkAwaitedBelowBytes = std::int64_t{4} << 20;
};

// Holds SQLite to the budget's time and memory while it lives: a statement past either fails
// with SQLITE_INTERRUPT or SQLITE_NOMEM. Entries are counted by the one who reads them.
class OpenBudgetScope {
public:
    OpenBudgetScope(sqlite3 *db, const OpenBudget &budget);
    ~OpenBudgetScope();
    OpenBudgetScope(const OpenBudgetScope &) = delete;
    OpenBudgetScope &operator=(const OpenBudgetScope &) = delete;

    // Why a statement failed, in plain words, when the budget was the cause; empty otherwise.
    QString exceeded(int code) const;

private:
    static int onProgress(void *scope);

    sqlite3 *db_;
    OpenBudget budget_;
    std::chrono::steady_clock::time_point deadline_;
    std::int64_t heapLimitBefore_;
    bool timedOut_ = false;
};
