/*
 * Opens a connection and sets its limits before the caller can run a statement on it. The three
 * levels of StoredSql become two switches: Off gives neither triggers nor views, ViewsRead gives
 * views alone, UnderAuthorizer both.
 */
#include "records/sqlite/sqlite_connection.h"

#include <QFile>

void hardenSqlite(sqlite3 *db, const SqliteOpening &opening)
{
    sqlite3_busy_timeout(db, static_cast<int>(opening.lockWait.count()));
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    const bool triggers = opening.storedSql == StoredSql::UnderAuthorizer;
    const bool views = opening.storedSql != StoredSql::Off;
    // A trigger another program adds while the book is open is left out of every statement
    // prepared again after it, too.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, triggers ? 1 : 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, views ? 1 : 0, nullptr);
}

SqliteDb openSqlite(const QString &path, const SqliteOpening &opening)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   opening.flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before rc is looked at: SQLite usually hands back a connection even when opening
    // failed, and it must still be closed. Without one, as when memory ran out, rc itself gives
    // the code.
    SqliteDb db(raw);
    if (rc != SQLITE_OK)
        throw SqliteFailure(sqliteError(raw), raw ? sqlite3_extended_errcode(raw) : rc);
    hardenSqlite(raw, opening);
    return db;
}
