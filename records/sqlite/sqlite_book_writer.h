// The import and copy commands' writer for an SQLite book: its own connection to the file,
// configured as the record source's is (defensive, no trusted schema, a busy timeout, full
// sync), and every append one BEGIN IMMEDIATE transaction.
//
// Trigger actions are denied through the authorizer: a file from elsewhere may carry triggers,
// and no SQL stored in a file runs when entries are appended to it; such a book is refused.
#pragma once

#include "records/book_writer.h"
#include "records/sqlite/sqlite_handle.h"

class SqliteBookWriter final : public BookWriter {
public:
    // Opens the existing SQLite book `name`, never creating a file.
    static std::unique_ptr<SqliteBookWriter> open(const QString &name);

    using BookWriter::append;
    void append(const std::vector<Utf8Entry> &entries, const EntryCards &cards, Into into) override;
    void replaceCards(const std::map<std::int64_t, std::optional<QString>> &cards) override;

private:
    SqliteBookWriter(SqliteDb db, QString name);
    void insertAll(const std::vector<Utf8Entry> &entries, const EntryCards &cards, Into into);

    SqliteDb db_;
    QString name_;
    QString deniedTrigger_; // the trigger the authorizer stopped during the last append
};
