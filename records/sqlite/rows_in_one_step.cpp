#include "records/sqlite/rows_in_one_step.h"

#include <QScopeGuard>

void RowsInOneStep::registerOn(sqlite3 *db)
{
    const int registered = sqlite3_create_function_v2(db, "addressbook_keep", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, this,
                                                      &RowsInOneStep::keep, nullptr, nullptr, nullptr);
    if (registered != SQLITE_OK)
        throw SqliteFailure(QStringLiteral("The address book could not be opened: %1.").arg(sqliteError(db)),
                            registered);
}

void RowsInOneStep::runWith(Statement &statement, Sink &sink)
{
    sink_ = &sink;
    const auto done = qScopeGuard([this, &statement] {
        sink_ = nullptr;
        statement.reset();
    });
    try {
        while (statement.step()) {
            // The statements hand every row to the function and return none.
        }
    } catch (const SqliteFailure &) {
        if (sink.failure)
            std::rethrow_exception(sink.failure);
        throw;
    }
}

void RowsInOneStep::keep(sqlite3_context *context, int, sqlite3_value **values)
{
    // No result is set: the function's Null leaves the row out of the statement's, so none comes
    // back (the row is taken here).
    auto *self = static_cast<RowsInOneStep *>(sqlite3_user_data(context));
    Sink *sink = self->sink_;
    if (!sink || sink->failure)
        return;
    try {
        sink->take(sink->taker, values);
    } catch (...) {
        // Nothing may be thrown through SQLite: the scan stops here, and run() throws it on.
        sink->failure = std::current_exception();
        sqlite3_result_error(context, "stopped by the program", -1);
    }
}
