#include "records/sqlite/damage_check.h"

#include "base/failure.h"
#include "records/sqlite/sqlite_connection.h"
#include "records/sqlite/sqlite_handle.h"

namespace {

constexpr int kStepsBetweenLooks = 10'000;

} // namespace

DamageCheck::DamageCheck(const QString &name, int flags, const OpenBudget &budget)
    : deadline_(std::chrono::steady_clock::now() + budget.time)
    , verdict_(std::async(std::launch::async, [this, name, flags, budget] { return run(name, flags, budget); }))
{
}

DamageCheck::~DamageCheck()
{
    // Set before the wait, so that the next onProgress ends the check; otherwise the wait could
    // last until the deadline.
    stop_ = true;
    if (verdict_.valid())
        verdict_.wait();
}

bool DamageCheck::isIn() const
{
    return !verdict_.valid() || verdict_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

DamageCheck::Verdict DamageCheck::take()
{
    // get() empties the future, so the verdict is handed out once; a later call returns an empty
    // Verdict, and isIn() stays true.
    return verdict_.valid() ? verdict_.get() : Verdict{};
}

int DamageCheck::onProgress(void *self)
{
    const auto *check = static_cast<const DamageCheck *>(self);
    return check->stop_ || std::chrono::steady_clock::now() >= check->deadline_ ? 1 : 0;
}

// The process's SQLite heap limit is left alone: the check ends after opening does, and the limit
// is opening's, lifted when the book is open.
DamageCheck::Verdict DamageCheck::run(const QString &name, int flags, const OpenBudget &budget)
{
    try {
        SqliteDb db = openSqlite(name, {flags, StoredSql::ViewsRead, budget.lockWait});
        sqlite3_progress_handler(db.get(), kStepsBetweenLooks, &DamageCheck::onProgress, this);
        try {
            Statement check(db.get(), "PRAGMA quick_check(1)");
            check.step();
            const QString verdict =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0)));
            return {verdict == QLatin1String("ok") ? QString() : verdict, {}};
        } catch (const SqliteFailure &failure) {
            // Damage can also surface as an error code instead of a row of text; it is still a
            // finding about the file.
            if (failure.isDamage())
                return {failure.message(), {}};
            if ((failure.code() & 0xff) == SQLITE_INTERRUPT && !stop_)
                return {{}, QStringLiteral("the check took longer than %1 seconds").arg(budget.time.count() / 1000.0)};
            return {{}, failure.message()};
        }
    } catch (const Failure &failure) {
        return {{}, failure.message()};
    }
}
