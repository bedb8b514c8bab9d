// The import and copy commands' writer for a book on a PostgreSQL server: its own connection,
// with the record source's defaults, and every append one transaction of multi-row INSERTs with
// every value bound.
#pragma once

#include "records/book_writer.h"
#include "records/postgres/pg_connection.h"

class PgBookWriter final : public BookWriter {
public:
    // Connects to the book the URI names; the book must be there (the record source makes it).
    static std::unique_ptr<PgBookWriter> open(const QString &uri);

    using BookWriter::append;
    void append(const std::vector<Utf8Entry> &entries, const EntryCards &cards, Into into) override;
    void replaceCards(const std::map<std::int64_t, std::optional<QString>> &cards) override;
    QString missingCardGrant() override;

private:
    PgBookWriter(PgConn conn, QString shownName);
    void insertAll(const std::vector<Utf8Entry> &entries, const EntryCards &cards, Into into);
    void insertCards(const std::vector<std::int64_t> &ids, const EntryCards &cards, std::size_t first);

    PgConn conn_;
    QString shownName_;
};
