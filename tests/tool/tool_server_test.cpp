// The tool's commands with a book on the run's private PostgreSQL server: export gives what the
// same entries give from an SQLite file, copies into and out of the server keep every value,
// Null and the empty text apart, and an import appends at the end; a card comes back whole from
// a server book, goes to a file with a copy, and goes with its entry when it is deleted.
#include "base/failure.h"
#include "records/book_cards.h"
#include "records/open/record_source.h"
#include "sync/recordset_book.h"
#include "tests/support/book_fixture.h"
#include "tests/support/pg_server.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/card_transfer.h"
#include "tool/book_transfer.h"

#include <gtest/gtest.h>

namespace {

std::vector<Row> serverRows()
{
    return {row("Ann", "Lee", "1 Main St, Apt 2", "Springfield", "IL"), row("美咲", "<null>", "", "札幌市", "<null>"),
            row("<null>", "", "two\nlines", "\"q\"", ";")};
}

TEST(ToolServerTest, ExportFromAServerBookGivesWhatTheSameEntriesGiveFromAFile)
{
    TestDatabase database;
    database.makeBook(serverRows());
    TempDir dir;
    const QString file = dir.path(QStringLiteral("same.mdb"));
    makeBook(file, serverRows());
    for (const ContactFormat format : {ContactFormat::VCard, ContactFormat::Csv}) {
        SCOPED_TRACE(format == ContactFormat::VCard ? "vCard" : "CSV");
        EXPECT_EQ(exportBook(database.uri(), format), exportBook(file, format));
    }
}

// Reading a book never makes one: an empty database is refused as a missing file is, and holds
// nothing afterwards (no table, no view, no trigger function).
TEST(ToolServerTest, AnEmptyDatabaseIsRefusedByEveryReadAndLeftAsItWas)
{
    TestDatabase database;
    const std::pair<const char *, std::function<void()>> reads[] = {
        {"export as vCard", [&] { exportBook(database.uri(), ContactFormat::VCard); }},
        {"export as CSV", [&] { exportBook(database.uri(), ContactFormat::Csv); }},
        {"a sync's dry run", [&] { RecordsetBook(database.uri(), MissingBook::Refused); }},
    };
    for (const auto &[what, read] : reads) {
        SCOPED_TRACE(what);
        try {
            read();
            ADD_FAILURE() << "the empty database was read as a book";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(QLatin1String("does not exist"))) << failure.message().toStdString();
        }
        EXPECT_NO_THROW(database.exec(QStringLiteral(R"(DO $$ BEGIN
            IF EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
                       WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg_toast%')
               OR EXISTS (SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
                          WHERE n.nspname NOT IN ('pg_catalog', 'information_schema'))
            THEN RAISE EXCEPTION 'the read made something in the database'; END IF; END $$)")));
    }
}

TEST(ToolServerTest, ACsvExportFromAServerBookWritesTheIdsItStores)
{
    TestDatabase database;
    database.makeBook(serverRows());
    database.exec(QStringLiteral(R"(DELETE FROM "Addresses" WHERE "ID" = 2)"));
    // Rows begin after a line end; the third entry's address holds a line break of its own.
    const QByteArray csv = exportBook(database.uri(), ContactFormat::Csv);
    EXPECT_TRUE(csv.contains("\r\n1,Ann,")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("\r\n3,,")) << csv.toStdString();
    EXPECT_FALSE(csv.contains("\r\n2,")) << csv.toStdString();
}

TEST(ToolServerTest, ACopyOutOfAServerBookKeepsEveryValue)
{
    TestDatabase database;
    database.makeBook(serverRows());
    TempDir dir;
    const QString file = dir.path(QStringLiteral("copy.mdb"));
    EXPECT_EQ(copyBook(database.uri(), file), serverRows().size());
    EXPECT_EQ(readBook(file), serverRows());
}

TEST(ToolServerTest, ACopyIntoAServerBookKeepsEveryValueAndNeedsAnEmptyBook)
{
    TempDir dir;
    const QString file = dir.path(QStringLiteral("from.mdb"));
    makeBook(file, serverRows());
    TestDatabase database; // no table yet: the copy makes the book
    EXPECT_EQ(copyBook(file, database.uri()), serverRows().size());
    EXPECT_EQ(database.rows(), serverRows());
    EXPECT_THROW(copyBook(file, database.uri()), Failure);
    EXPECT_EQ(database.rows(), serverRows());
}

TEST(ToolServerTest, AnImportAppendsAtTheEndOfAServerBook)
{
    TestDatabase database;
    database.makeBook({row("Old")});
    const ReadContacts read =
        readContacts("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nADR:;;1 Main St;Town;ST;;\r\nEND:VCARD\r\n",
                     ContactFormat::VCard);
    importInto(database.uri(), read.entries);
    EXPECT_EQ(database.rows(), (std::vector<Row>{row("Old"), row("Ann", "Lee", "1 Main St", "Town", "ST")}));
}

TEST(ToolServerTest, ACardComesBackFromAServerBookAndGoesWithItsEntry)
{
    TestDatabase database; // no table yet: the import makes the book, its first card the card table
    const ReadContacts read = readContacts(kPhoneCard, ContactFormat::VCard);
    importInto(database.uri(), read.entries, read.cards);
    EXPECT_EQ(unfoldedLines(exportBook(database.uri(), ContactFormat::VCard)), kPhoneCardExported);

    TempDir dir;
    const QString file = dir.path(QStringLiteral("copy.mdb"));
    copyBook(database.uri(), file);
    EXPECT_EQ(unfoldedLines(exportBook(file, ContactFormat::VCard)), kPhoneCardExported);

    const std::unique_ptr<Recordset> rs = openRecordSource(database.uri());
    rs->moveFirst();
    rs->deleteCurrent();
    rs->close();
    EXPECT_TRUE(readStoredCards(database.uri()).empty());
}

} // namespace
