#include "records/sqlite/open_budget.h"

namespace {

constexpr int kStepsBetweenChecks = 10'000;

} // namespace

OpenBudgetScope::OpenBudgetScope(sqlite3 *db, const OpenBudget &budget)
    : db_(db)
    , budget_(budget)
    , deadline_(std::chrono::steady_clock::now() + budget.time)
    , heapLimitBefore_(sqlite3_hard_heap_limit64(-1))
{
    // The heap limit is the whole process's; it is lifted again as soon as the book is open,
    // so a long value read later is never refused by it.
    sqlite3_hard_heap_limit64(budget.sqliteBytes);
    sqlite3_progress_handler(db_, kStepsBetweenChecks, &OpenBudgetScope::onProgress, this);
}

OpenBudgetScope::~OpenBudgetScope()
{
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    sqlite3_hard_heap_limit64(heapLimitBefore_);
}

int OpenBudgetScope::onProgress(void *scope)
{
    auto *self = static_cast<OpenBudgetScope *>(scope);
    if (std::chrono::steady_clock::now() < self->deadline_)
        return 0;
    self->timedOut_ = true;
    return 1;
}

QString OpenBudgetScope::exceeded(int code) const
{
    if ((code & 0xff) == SQLITE_INTERRUPT && timedOut_)
        return QStringLiteral("reading its entries through \"Addresses Query\" took longer than %1 seconds")
            .arg(budget_.time.count() / 1000.0);
    if ((code & 0xff) == SQLITE_NOMEM)
        return QStringLiteral("reading its entries through \"Addresses Query\" needed more than %1 MB of memory")
            .arg(budget_.sqliteBytes >> 20);
    return {};
}
