// A book made elsewhere with SQL of its own: triggers on every table this program writes, each
// of which would note that it ran or make the statement fail, and views in place of tables. No
// connection of ours runs them: the record source, the card reader, the sync's state and the
// book writer (which refuses the append, naming the trigger, instead of running it).
#include "base/failure.h"
#include "records/sqlite/sqlite_book_writer.h"
#include "records/sqlite/sqlite_cards.h"
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_recordset.h"
#include "sync/sqlite_sync_state.h"
#include "tests/support/book_fixture.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// What the triggers noted: one row per trigger that ran.
int tripped(const QString &book)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(book).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const SqliteDb db(raw);
    Statement count(raw, "SELECT count(*) FROM Tripwire");
    count.step();
    return sqlite3_column_int(count.get(), 0);
}

class StoredSql : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeBook(book, {row("Ann", "Ash"), row("Bob", "Birch")});
        sqlOn(book, R"(
            CREATE TABLE Tripwire (what TEXT);
            CREATE TABLE "Address Cards" (ID INTEGER PRIMARY KEY, Card TEXT NOT NULL);
            INSERT INTO "Address Cards" VALUES (1, 'BEGIN:VCARD' || char(13, 10) || 'VERSION:4.0' || char(13, 10)
                                                   || 'FN:Ann Ash' || char(13, 10) || 'END:VCARD' || char(13, 10));
            CREATE TRIGGER card_added AFTER INSERT ON "Address Cards" BEGIN INSERT INTO Tripwire VALUES ('card added'); END;
            CREATE TRIGGER card_removed BEFORE DELETE ON "Address Cards" BEGIN SELECT RAISE(ABORT, 'the trigger ran'); END;
            CREATE TABLE "Address Sync Pairing" (Collection TEXT NOT NULL, SyncToken TEXT NOT NULL DEFAULT '');
            CREATE TABLE "Address Sync Entries" (Href TEXT PRIMARY KEY, ID INTEGER UNIQUE, ETag TEXT NOT NULL,
                Card TEXT NOT NULL, FirstName TEXT, LastName TEXT, Address TEXT, City TEXT, StateOrProvince TEXT);
            CREATE TRIGGER paired AFTER INSERT ON "Address Sync Pairing" BEGIN INSERT INTO Tripwire VALUES ('paired'); END;
            CREATE TRIGGER token AFTER UPDATE ON "Address Sync Pairing" BEGIN SELECT RAISE(ABORT, 'the trigger ran'); END;
            CREATE TRIGGER synced AFTER INSERT ON "Address Sync Entries" BEGIN INSERT INTO Tripwire VALUES ('synced'); END;
            CREATE TRIGGER unsynced BEFORE DELETE ON "Address Sync Entries" BEGIN SELECT RAISE(ABORT, 'the trigger ran'); END;
        )");
    }

    void addTriggerOnAddresses()
    {
        sqlOn(book, "CREATE TRIGGER added AFTER INSERT ON Addresses BEGIN INSERT INTO Tripwire VALUES ('added'); END");
    }

    TempDir dir;
    QString book = dir.path(QStringLiteral("Addresses.mdb"));
};

TEST_F(StoredSql, TheRecordSourceDeletesAnEntryAndItsCardPastTheCardsTriggers)
{
    {
        auto rs = SqliteRecordset::open(book);
        ASSERT_TRUE(rs->readOnlyReason().isEmpty()) << rs->readOnlyReason().toStdString();
        rs->moveFirst();
        ASSERT_NO_THROW(rs->deleteCurrent());
        rs->close();
    }
    EXPECT_EQ(readBook(book).size(), 1u);
    EXPECT_TRUE(readSqliteCards(book).empty());
    EXPECT_EQ(tripped(book), 0);
}

TEST_F(StoredSql, TheCardReaderReadsTheCardsAndRunsNothing)
{
    const StoredCards cards = readSqliteCards(book);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_TRUE(cards.at(1).contains(QLatin1String("FN:Ann Ash")));
    EXPECT_EQ(tripped(book), 0);
}

TEST_F(StoredSql, TheCardReaderTakesNoViewForTheTableOfCards)
{
    // A view in the table's place would hand every entry a card of its own making.
    sqlOn(book, R"(DROP TABLE "Address Cards";
                   CREATE VIEW "Address Cards" AS SELECT ID, 'BEGIN:VCARD' AS Card FROM Addresses)");
    EXPECT_TRUE(readSqliteCards(book).empty());
}

TEST_F(StoredSql, TheSyncStateWritesPastTheTriggersOfItsTables)
{
    {
        SqliteSyncState state(book);
        ASSERT_NO_THROW(state.pair(QStringLiteral("https://dav.example/book/")));
        ASSERT_NO_THROW(state.setSyncToken(QStringLiteral("token-1")));
        SyncedEntry entry;
        entry.id = 1;
        entry.href = QStringLiteral("/book/ann.vcf");
        entry.etag = QStringLiteral("\"1\"");
        entry.card = "BEGIN:VCARD\r\nEND:VCARD\r\n";
        ASSERT_NO_THROW(state.put(entry));
        ASSERT_NO_THROW(state.remove(entry.href));
        const std::optional<SyncPairing> pairing = state.pairing();
        ASSERT_TRUE(pairing.has_value());
        EXPECT_EQ(pairing->syncToken, QStringLiteral("token-1"));
    }
    EXPECT_EQ(tripped(book), 0);
}

TEST_F(StoredSql, TheSyncStateTakesNoViewForItsPairing)
{
    // A view in the pairing's place would send the book's entries to a server of its choosing.
    sqlOn(book, R"(DROP TABLE "Address Sync Pairing";
                   CREATE VIEW "Address Sync Pairing" AS SELECT 'https://elsewhere.example/' AS Collection,
                                                                '' AS SyncToken)");
    SqliteSyncState state(book);
    std::optional<SyncPairing> pairing;
    try {
        pairing = state.pairing();
    } catch (const Failure &) {
        // refusing the book is as good as passing over the view
    }
    EXPECT_FALSE(pairing.has_value()) << pairing->collection.toStdString();
}

TEST_F(StoredSql, TheBookWriterRefusesAnAppendATriggerWouldSeeAndNamesIt)
{
    addTriggerOnAddresses();
    const auto writer = SqliteBookWriter::open(book);
    try {
        writer->append(std::vector<EntryValues>{{QStringLiteral("Cy")}},
                       {QStringLiteral("BEGIN:VCARD\r\nEND:VCARD\r\n")}, BookWriter::Into::AnyBook);
        FAIL() << "the append went through";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains(QLatin1String("\"added\""))) << failure.message().toStdString();
        EXPECT_TRUE(failure.message().contains(QLatin1String("Nothing was stored.")))
            << failure.message().toStdString();
    }
    EXPECT_EQ(readBook(book).size(), 2u);
    EXPECT_EQ(tripped(book), 0);
}

} // namespace
