// One write transaction on an SQLite connection, owned by a scope. The constructor begins it
// with BEGIN IMMEDIATE, so the write lock is taken before anything is read for the store and two
// copies never both wait for it halfway; commit() ends it; leaving the scope any other way (any
// exception, not only a Failure) rolls it back, so a failed store never keeps the lock that
// another copy of the program is waiting for.
#pragma once

#include <sqlite3.h>

#include <QString>

class Transaction {
public:
    // Throws Failure with `what` and SQLite's reason when the transaction cannot begin.
    Transaction(sqlite3 *db, QString what);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Throws Failure when the file refuses the commit; the destructor then rolls back.
    void commit();

private:
    sqlite3 *db_;
    QString what_;
    bool open_ = true;
};
