// SQLite's check of a book's structure (PRAGMA quick_check), run on a connection and a thread of
// its own while the book opens and its first entries show: it reads the whole file, which at a
// million entries takes longer than reading the keys, so opening does not wait for it. Its
// verdict is taken before anything is written (SqliteRecordset); a check that is no longer wanted
// is stopped within a few thousand of SQLite's steps and joined, on every way out.
#pragma once

#include "records/sqlite/open_budget.h"

#include <QString>

#include <atomic>
#include <future>

class DamageCheck {
public:
    // What the check found: both empty when the book is sound.
    struct Verdict {
        QString damage;  // SQLite's first complaint about the file's structure
        QString failure; // why the check itself could not be made
    };

    // Starts checking the book `name`, opened with `flags`, within the budget's time and lock wait.
    DamageCheck(const QString &name, int flags, const OpenBudget &budget);
    // Stops the check and waits for its thread.
    ~DamageCheck();
    DamageCheck(const DamageCheck &) = delete;
    DamageCheck &operator=(const DamageCheck &) = delete;

    // True once the verdict is in (take() does not wait).
    bool isIn() const;
    // Waits for the verdict when it is not in yet.
    Verdict take();

private:
    static int onProgress(void *self);
    Verdict run(const QString &name, int flags, const OpenBudget &budget);

    std::atomic<bool> stop_{false};
    std::chrono::steady_clock::time_point deadline_;
    std::future<Verdict> verdict_; // last: its thread is joined before the members it reads go
};
