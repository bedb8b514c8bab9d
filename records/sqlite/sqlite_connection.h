// Every SQLite connection of this program is opened here, with the same hardening: SQL cannot
// corrupt the file on purpose (defensive mode), no function of ours is called from SQL stored in
// the file (trusted schema off), and the file's own triggers and views run only where a caller
// names its need below.
#pragma once

#include "records/sqlite/sqlite_handle.h"

#include <QString>

#include <chrono>

// What of the SQL stored in the file runs on the connection.
enum class StoredSql {
    Off,       // neither the file's triggers nor its views
    ViewsRead, // the book's view "Addresses Query" is read; its triggers never run
    // The book writer's alone: triggers and views stay on so that its authorizer meets every
    // trigger an append would fire and refuses the append naming it. With triggers off the
    // append would pass silently over bookkeeping the book's owner put there.
    UnderAuthorizer,
};

struct SqliteOpening {
    int flags = SQLITE_OPEN_READWRITE; // SQLITE_OPEN_READONLY, SQLITE_OPEN_MEMORY...
    StoredSql storedSql = StoredSql::Off;
    std::chrono::milliseconds lockWait{5000}; // how long a lock another program holds is waited for
};

// Opens `path` (":memory:" for a database in memory). Throws SqliteFailure with SQLite's own
// words; the caller says what could not be opened.
SqliteDb openSqlite(const QString &path, const SqliteOpening &opening);

// The same hardening on a connection opened elsewhere (a test's, a copy in memory handed over).
void hardenSqlite(sqlite3 *db, const SqliteOpening &opening);
