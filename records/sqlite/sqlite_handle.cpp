/*
 * Turns SQLite's result codes into SqliteFailure, which carries SQLite's message and a code. A
 * Statement is prepared by its constructor, given its values by the bind methods, run by step(),
 * and put back by reset() before it takes new values.
 */
#include "records/sqlite/sqlite_handle.h"

namespace {

void checkBind(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK)
        throw SqliteFailure(sqliteError(db), rc);
}

} // namespace

Statement::Statement(sqlite3 *db, const char *sql)
    : db_(db)
{
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw SqliteFailure(QStringLiteral("The address book could not be read: %1.").arg(sqliteError(db)),
                            sqlite3_extended_errcode(db));
    }
    stmt_.reset(stmt);
}

// True means a row is ready to be read, false that the statement has finished; an insert or delete
// without results gives false at once.
bool Statement::step()
{
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Message and code are taken before the reset, as a later call on the connection may replace
    // them.
    const QString reason = sqliteError(db_);
    const int code = sqlite3_extended_errcode(db_);
    sqlite3_reset(stmt_.get());
    throw SqliteFailure(reason, code);
}

void Statement::reset()
{
    sqlite3_reset(stmt_.get());
    // sqlite3_reset() keeps the bound values; clearing them makes a parameter that is not bound
    // again Null instead of the previous entry's value.
    sqlite3_clear_bindings(stmt_.get());
}

void Statement::bindText(int index, const QString &text)
{
    // A null pointer would bind Null: the empty text must stay the empty text.
    const QByteArray utf8 = text.toUtf8();
    const char *bytes = utf8.isEmpty() ? "" : utf8.constData();
    // SQLITE_TRANSIENT has SQLite copy the bytes, since utf8 is gone when this method returns.
    checkBind(db_, sqlite3_bind_text64(stmt_.get(), index, bytes, static_cast<sqlite3_uint64>(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Statement::bindUtf8(int index, std::string_view utf8)
{
    const char *bytes = utf8.empty() ? "" : utf8.data();
    // SQLITE_STATIC makes no copy: the caller keeps the bytes alive and unchanged until the
    // statement has run and the parameter is bound anew or cleared.
    checkBind(db_, sqlite3_bind_text64(stmt_.get(), index, bytes, static_cast<sqlite3_uint64>(utf8.size()),
                                       SQLITE_STATIC, SQLITE_UTF8));
}

void Statement::bindNull(int index)
{
    checkBind(db_, sqlite3_bind_null(stmt_.get(), index));
}

void Statement::bindInt(int index, std::int64_t value)
{
    checkBind(db_, sqlite3_bind_int64(stmt_.get(), index, static_cast<sqlite3_int64>(value)));
}

QString sqliteError(sqlite3 *db)
{
    // The handle is null when sqlite3_open_v2() had no memory for even the connection.
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

void execute(sqlite3 *db, const char *sql, const QString &what)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The text in error belongs to SQLite's allocator, so it is copied here and freed before
        // the throw.
        const QString reason = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        const int code = sqlite3_extended_errcode(db);
        sqlite3_free(error);
        throw SqliteFailure(what.isEmpty() ? reason : QStringLiteral("%1: %2.").arg(what, reason), code);
    }
}
