// The record source over an SQLite address book: the keyset cursor (records/keyset_cursor.h)
// over the file's storage (sqlite_storage.h).
//
// Another copy of the program on the same file: every move first asks the file's data_version
// (at most once a millisecond; an unbroken walk once, as it begins). When another copy
// committed since, the page of values read ahead is dropped, and with nothing pending the keys
// past the last one known join the end of the key set. Entries it deleted are found as pages
// are read, and skipped.
//
// Opening, and the books it refuses or opens read-only (each says so in plain words):
//   locked by another program   BookInUse; the data control tries again at the next operation
//   damaged (quick_check, or    read-only for the run; every message names the file and the
//     any CORRUPT/NOTADB later)   sqlite3 .recover command; entries it cannot read refuse the open
//   triggers on Addresses       read-only, naming them; the connection never runs a trigger
//   folder not writable         read-only: the journal needs the folder
//   past the OpenBudget         refused (an endless or very slow view)
// An existing file keeps its journal mode, WAL included; new books are journal_mode=DELETE.
#pragma once

#include "records/keyset_cursor.h"
#include "records/missing_book.h"
#include "records/open_purpose.h"
#include "records/sqlite/open_budget.h"
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_storage.h"

class DamageCheck;

#include <chrono>
#include <memory>

class SqliteRecordset final : public KeysetCursor {
public:
    // Opens the address book `databaseName`, creating a new empty one when no file has that name.
    // Throws Failure, leaving the file untouched, when it is not an SQLite address book.
    // An existing file is never changed by opening it (its journal mode stays as it is); a book
    // that is damaged, holds triggers or lies in a folder that cannot be written opens read-only,
    // saying why at each store. Throws BookInUse when another program keeps the file locked.
    static std::unique_ptr<SqliteRecordset> open(const QString &databaseName, const OpenBudget &budget = {},
                                                 MissingBook missing = MissingBook::Made,
                                                 OpenPurpose purpose = OpenPurpose::Browse);
    // Serves a connection that already holds a book (an in-memory copy) and refuses every store;
    // messages name the book `name`.
    static std::unique_ptr<SqliteRecordset> readOnlyOver(SqliteDb db, QString name);
    // Builds the empty schema in an open connection (used for new files and conversions).
    static void createSchema(sqlite3 *db);

    static constexpr std::chrono::milliseconds kValuesFreshFor = SqliteStorage::kValuesFreshFor;
    ConnectionSettings connectionSettings() const { return sqliteStorage_.connectionSettings(); }
    QString readOnlyReason() const override;
    void close() override;
    ~SqliteRecordset() override;

protected:
    // The damage check's verdict: a damaged book is read-only for the run, and says so.
    bool takeOpeningVerdict(Wait wait) const override;

private:
    explicit SqliteRecordset(std::unique_ptr<SqliteStorage> storage);

    SqliteStorage &sqliteStorage_; // owned by the cursor
    bool accessCopy_ = false;      // the read-only copy of an Access file
    // Still checking the file for damage: stopped and joined when the book closes.
    mutable std::unique_ptr<DamageCheck> damageCheck_;
};
