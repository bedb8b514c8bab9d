/*
 * Builds, reads, changes and damages SQLite address books directly through files. Each function
 * opens its own connection and lets it go on return, so nothing is shared between calls but the
 * file at the path. Texts become optional field values on the way in, and the query's rows become
 * the same type on the way out, so a test can compare the two. Failures to open or to find the
 * page to damage are thrown.
 */
#include "tests/support/book_fixture.h"

#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_recordset.h"
#include "records/stored_text.h"

#include <QFile>

#include <cstring>
#include <stdexcept>

namespace {

SqliteDb openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must be closed before
        // the throw.
        sqlite3_close(db);
        throw std::runtime_error("cannot open test book");
    }
    return SqliteDb(db);
}

FieldValue value(const char *text)
{
    // Null and empty text stay distinct: row("Ann", "<null>") gives "Ann", Null and three empty
    // texts.
    if (std::strcmp(text, "<null>") == 0)
        return std::nullopt;
    return textOfUtf8(text, static_cast<qsizetype>(std::strlen(text)));
}

} // namespace

Row row(const char *first, const char *last, const char *address, const char *city, const char *state)
{
    return {value(first), value(last), value(address), value(city), value(state)};
}

void makeBook(const QString &path, const std::vector<Row> &rows)
{
    SqliteDb db = openRaw(path);
    SqliteRecordset::createSchema(db.get());
    execute(db.get(), "BEGIN", {});
    Statement insert(db.get(), "INSERT INTO Addresses (FirstName, LastName, Address, City, StateOrProvince) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)");
    for (const Row &r : rows) {
        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        insert.reset();
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            // Parameters count from 1 while fields count from 0, so field 0 goes to ?1.
            if (r[f])
                insert.bindText(static_cast<int>(f) + 1, *r[f]);
            else
                insert.bindNull(static_cast<int>(f) + 1);
        }
        insert.step();
    }
    execute(db.get(), "COMMIT", {});
}

std::vector<Row> readBook(const QString &path)
{
    SqliteDb db = openRaw(path);
    Statement select(db.get(), R"(SELECT FirstName, LastName, Address, City, StateOrProvince FROM "Addresses Query")");
    std::vector<Row> rows;
    while (select.step()) {
        Row r;
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            const int c = static_cast<int>(f);
            if (sqlite3_column_type(select.get(), c) != SQLITE_NULL)
                r[f] = textOfUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select.get(), c)),
                                  sqlite3_column_bytes(select.get(), c));
        }
        rows.push_back(r);
    }
    return rows;
}

void sqlOn(const QString &path, const char *sql)
{
    SqliteDb db = openRaw(path);
    execute(db.get(), sql, {});
}

void damageLongValue(const QString &path, char fill)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open test book");
    QByteArray bytes = file.readAll();
    // The page size is big-endian in the file header: bytes 0x10 0x00 give 16 * 256 + 0 = 4096.
    // The unsigned casts keep a byte of 0x80 or more from turning negative.
    const qsizetype page = static_cast<unsigned char>(bytes[16]) * 256 + static_cast<unsigned char>(bytes[17]);
    for (qsizetype start = page; start + page <= bytes.size(); start += page) {
        // An overflow page: a four-byte link, then nothing but the value's bytes.
        if (QByteArray(bytes.constData() + start + 4, page - 4) != QByteArray(page - 4, fill))
            continue;
        file.seek(start);
        file.write(QByteArray(4, '\xff'));
        return;
    }
    throw std::runtime_error("no overflow page of that value in the test book");
}
