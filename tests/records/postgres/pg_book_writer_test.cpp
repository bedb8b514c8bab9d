// Appending many entries to a server book in one go, for import and copy: all of them or none.
#include "base/failure.h"
#include "records/postgres/pg_book_writer.h"
#include "tests/records/postgres/pg_test_helpers.h"
#include "tests/support/pg_server.h"

#include <gtest/gtest.h>

namespace {

// The first name is the entry's place, "0" up to count - 1, so a lost or swapped entry shows. The
// last text mixes an apostrophe, double quotes and $1, which would go wrong if values were pasted
// into the SQL or taken for parameters.
std::vector<EntryValues> numbered(int count)
{
    std::vector<EntryValues> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        entries.push_back(entry(QByteArray::number(i).constData(), "<null>", "", "O'Hara \"Q\" $1"));
    return entries;
}

TEST(PgBookWriter, AppendsEveryEntryInItsOrderAfterTheLastOneWithNullKept)
{
    TestDatabase db;
    db.makeBook({entry("Ann")});
    const auto entries = numbered(2500); // more than one INSERT holds
    PgBookWriter::open(db.uri())->append(entries, BookWriter::Into::AnyBook);
    const auto rows = db.rows();
    ASSERT_EQ(rows.size(), 2501u);
    EXPECT_EQ(rows[0], entry("Ann"));
    // The entries start at the second row, after Ann. This std::equal does not check where the
    // rows end, so the size asserted above must be exact.
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), rows.begin() + 1));
}

TEST(PgBookWriter, AFailureAnywhereStoresNothing)
{
    TestDatabase db;
    db.makeBook({entry("Ann")});
    // Ann passes the constraint, so it can be added. The name 2400 belongs to the 2401st of the
    // 2500 entries, so the append fails only after many good ones.
    db.exec(QStringLiteral(R"(ALTER TABLE "Addresses" ADD CHECK ("FirstName" <> '2400'))"));
    try {
        PgBookWriter::open(db.uri(QString(), QStringLiteral("password=hunter2")))
            ->append(numbered(2500), BookWriter::Into::AnyBook);
        ADD_FAILURE() << "appended";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains(QLatin1String("Nothing was stored"))) << failure.message().toStdString();
        EXPECT_FALSE(failure.message().contains(QLatin1String("hunter2"))) << failure.message().toStdString();
    }
    EXPECT_EQ(db.rows().size(), 1u);
}

TEST(PgBookWriter, ACopyFillsOnlyAnEmptyBookAndAReaderStoresNothing)
{
    TestDatabase db;
    db.makeBook({entry("Ann")});
    EXPECT_THROW(PgBookWriter::open(db.uri())->append(numbered(3), BookWriter::Into::EmptyBook), Failure);
    const QString reader = db.createRole(QStringLiteral("reader"));
    db.exec(QStringLiteral(R"(GRANT SELECT ON "Addresses", "Addresses Query" TO %1)").arg(reader));
    // With SELECT alone the role is turned away by open() itself, before any append.
    EXPECT_THROW(PgBookWriter::open(db.uri(reader)), Failure);
    EXPECT_EQ(db.rows().size(), 1u);

    db.exec(QStringLiteral(R"(DELETE FROM "Addresses")"));
    // The same append that threw above goes through once the book is empty.
    PgBookWriter::open(db.uri())->append(numbered(3), BookWriter::Into::EmptyBook);
    EXPECT_EQ(db.rows(), numbered(3));
}

} // namespace
