// Appending to an SQLite book in one transaction: order, Null against the empty text, all or
// nothing when a row is refused part-way, only into an empty book when asked, and no SQL
// stored in the file run on the way.
#include "base/failure.h"
#include "records/open/book_writer_source.h"
#include "tests/support/book_fixture.h"
#include "tests/support/jet_fixture.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Tests of appending to a book through the writer, each on files in a temporary directory of its
// own. A test makes its book, appends through a newly opened writer, and reads the rows back from
// the file, so it checks what was stored and not what the writer reports. Appends that may be
// refused go through a helper that turns the outcome into text, and most of those tests then read
// the file again to show that it is unchanged.
class BookWriterTest : public ::testing::Test {
protected:
    QString book(const std::vector<Row> &rows)
    {
        QString file = dir.path(QStringLiteral("Addresses.mdb"));
        makeBook(file, rows);
        return file;
    }
    // The message of the Failure that `append` throws, or "<stored>".
    static QString refusal(const QString &file, const std::vector<EntryValues> &entries, BookWriter::Into into)
    {
        try {
            openBookWriter(file)->append(entries, into);
        } catch (const Failure &failure) {
            return failure.message();
        }
        // Holds none of the phrases the tests look for, so an append that wrongly succeeds fails
        // their checks too.
        return QStringLiteral("<stored>");
    }
    TempDir dir;
};

TEST_F(BookWriterTest, EntriesGoAfterTheLastInTheirOrderWithNullKept)
{
    const QString file = book({row("Ann")});
    // Null and the empty text swap columns between the two rows, so a writer that turns either
    // into the other fails here.
    openBookWriter(file)->append({row("Bob", "<null>", ""), row("Cy", "", "<null>")}, BookWriter::Into::AnyBook);
    EXPECT_EQ(readBook(file), (std::vector<Row>{row("Ann"), row("Bob", "<null>", ""), row("Cy", "", "<null>")}));
}

TEST_F(BookWriterTest, ARowRefusedPartWayStoresNothing)
{
    const QString file = book({row("Ann")});
    sqlOn(file, "CREATE UNIQUE INDEX one_per_name ON Addresses (FirstName)");
    // Bob and Cy fit the index and only the second Bob breaks it, so two accepted rows have to be
    // undone.
    const QString message = refusal(file, {row("Bob"), row("Cy"), row("Bob")}, BookWriter::Into::AnyBook);
    EXPECT_TRUE(message.contains(QStringLiteral("UNIQUE"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Nothing was stored")));
    EXPECT_EQ(readBook(file), std::vector<Row>{row("Ann")});
}

TEST_F(BookWriterTest, AnEmptyBookOnlyWhenAsked)
{
    const QString file = book({row("Ann")});
    EXPECT_TRUE(refusal(file, {row("Bob")}, BookWriter::Into::EmptyBook).contains(QStringLiteral("already holds")));
    EXPECT_EQ(readBook(file), std::vector<Row>{row("Ann")});
    const QString empty = dir.path(QStringLiteral("empty.mdb"));
    makeBook(empty, {});
    // The same call that was refused above goes through once the book has no rows.
    EXPECT_EQ(refusal(empty, {row("Bob")}, BookWriter::Into::EmptyBook), QStringLiteral("<stored>"));
}

TEST_F(BookWriterTest, ATriggerInTheFileNeverRuns)
{
    const QString file = book({row("Ann"), row("Bob")});
    // If this trigger ran, Ann and Bob would be gone along with the new row.
    sqlOn(file, "CREATE TABLE Log (what TEXT);"
                "CREATE TRIGGER wipe AFTER INSERT ON Addresses BEGIN DELETE FROM Addresses; INSERT INTO Log VALUES "
                "('ran'); END;");
    const QString message = refusal(file, {row("Cy")}, BookWriter::Into::AnyBook);
    EXPECT_TRUE(message.contains(QStringLiteral("\"wipe\""))) << message.toStdString();
    EXPECT_EQ(readBook(file), (std::vector<Row>{row("Ann"), row("Bob")}));
}

TEST_F(BookWriterTest, BooksThatTakeNoStoresAreRefused)
{
    const QString access = dir.path(QStringLiteral("old.mdb"));
    // Works on a copy, so a stray write can't alter the shared fixture.
    ASSERT_TRUE(QFile::copy(jetFixture("addresses-jet4.mdb"), access));
    EXPECT_TRUE(refusal(access, {row("Ann")}, BookWriter::Into::AnyBook).contains(QStringLiteral("read-only")));

    EXPECT_TRUE(refusal(dir.path(QStringLiteral("missing.mdb")), {row("Ann")}, BookWriter::Into::AnyBook)
                    .contains(QStringLiteral("does not exist")));
    // SQLite can create a missing file on opening, so the refusal must also leave none behind.
    EXPECT_FALSE(QFile::exists(dir.path(QStringLiteral("missing.mdb"))));

    const QString text = dir.write(QStringLiteral("notes.txt"), QByteArray(4096, 'x'));
    EXPECT_TRUE(refusal(text, {row("Ann")}, BookWriter::Into::AnyBook).contains(QStringLiteral("not a database")));
    // The refused file keeps its bytes exactly.
    EXPECT_EQ(TempDir::read(text), QByteArray(4096, 'x'));
}

} // namespace
