#include "records/sqlite/sqlite_transaction.h"

#include "records/sqlite/sqlite_handle.h"

Transaction::Transaction(sqlite3 *db, QString what)
    : db_(db)
    , what_(std::move(what))
{
    execute(db_, "BEGIN IMMEDIATE", what_);
}

Transaction::~Transaction()
{
    // SQLite ends some failed transactions itself (a full disk, say); then there is nothing left
    // to roll back.
    if (open_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    execute(db_, "COMMIT", what_);
    open_ = false;
}
