// Small owners for SQLite's connection and statements, so no early return leaks one.
#pragma once

#include "base/failure.h"

#include <sqlite3.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>

struct SqliteCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

// A Failure that SQLite reported, with its result code, so the record source can tell a damaged
// or locked file from other refusals.
class SqliteFailure : public Failure {
public:
    SqliteFailure(const QString &message, int code)
        : Failure(message)
        , code_(code)
    {
    }
    int code() const { return code_; } // extended result code
    bool isDamage() const { return (code_ & 0xff) == SQLITE_CORRUPT || (code_ & 0xff) == SQLITE_NOTADB; }
    bool isBusy() const { return (code_ & 0xff) == SQLITE_BUSY || (code_ & 0xff) == SQLITE_LOCKED; }

private:
    int code_;
};

class Statement {
public:
    Statement() = default;
    Statement(sqlite3 *db, const char *sql); // throws SqliteFailure when SQLite refuses the text

    bool step(); // true while a row is there; throws SqliteFailure on an error
    void reset();
    // Each bind throws SqliteFailure when SQLite refuses the value (too long, say).
    void bindText(int index, const QString &text);
    // UTF-8 bound as it is, not copied: it must outlive the next step.
    void bindUtf8(int index, std::string_view utf8);
    void bindNull(int index);
    void bindInt(int index, std::int64_t value);

    sqlite3_stmt *get() const { return stmt_.get(); }
    explicit operator bool() const { return stmt_ != nullptr; }

private:
    struct Finalizer {
        void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
    sqlite3 *db_ = nullptr;
};

// SQLite's own words for the last error on `db`, for messages.
QString sqliteError(sqlite3 *db);
// Runs statements that return no rows; throws SqliteFailure with `what` and SQLite's reason (the
// reason alone when `what` is empty).
void execute(sqlite3 *db, const char *sql, const QString &what);
