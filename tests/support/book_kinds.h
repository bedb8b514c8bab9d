// The kinds of book the record source serves, for tests that hold for every kind: each test
// runs once on an SQLite file in a temporary folder and once on a database of the run's private
// PostgreSQL server. A TestBook makes and reads its book outside the record source.
#pragma once

#include "records/recordset.h"
#include "tests/support/book_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

enum class BookKind { Sqlite, Postgres };

void PrintTo(BookKind kind, std::ostream *out);
// Test names: ".../sqlite" and ".../postgres".
std::string bookKindName(const ::testing::TestParamInfo<BookKind> &info);
inline const auto kBookKinds = ::testing::Values(BookKind::Sqlite, BookKind::Postgres);

class TestBook {
public:
    static std::unique_ptr<TestBook> make(BookKind kind);
    virtual ~TestBook() = default;

    // The name the record source opens: a path or a URI.
    virtual QString name() const = 0;
    // A new book holding `rows`, in place of the one made before.
    virtual void fill(const std::vector<Row> &rows) = 0;
    // The rows of "Addresses Query", in its order.
    virtual std::vector<Row> rows() const = 0;
    // The record source of this kind on the book.
    virtual std::unique_ptr<Recordset> open() const = 0;
    // How many entries the record source's key set holds now.
    virtual std::size_t entryCount(const Recordset &rs) const = 0;
    // Changes the book outside the record source: the same change written for each kind.
    virtual void change(const char *sqliteSql, const char *postgresSql) const = 0;
    // Waits until copy `rs` has heard of another copy's change. An SQLite copy looks at the
    // file from its next move on; a server copy waits for the trigger's notice (five seconds
    // at most).
    virtual void settle(Recordset &rs) const = 0;
};

// The fixture of tests over every kind: `book` is made for the test's kind.
class BookKindTest : public ::testing::TestWithParam<BookKind> {
protected:
    void SetUp() override { book = TestBook::make(GetParam()); }
    // A book holding `rows`, opened by the record source.
    std::unique_ptr<Recordset> openBook(const std::vector<Row> &rows)
    {
        book->fill(rows);
        return book->open();
    }

    std::unique_ptr<TestBook> book;
};
