// addressbook-tool sync with a book on a PostgreSQL server: the state in the same two tables,
// kept in the server's book.
#include "tests/support/pg_server.h"
#include "tests/sync/sync_fixture.h"

namespace {

// Takes the rows by value, so the caller's vector keeps its order. Both sides of a comparison pass
// through it, because the order in which a sync stores its rows is not what these tests check.
std::vector<EntryValues> sorted(std::vector<EntryValues> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The third and fifth values are null strings; Qt compares a null QString equal to an empty one,
// so a column read back as empty text still matches.
EntryValues entry(const char *first, const char *last, const char *city = "")
{
    return {QString::fromUtf8(first), QString::fromUtf8(last), QString(), QString::fromUtf8(city), QString()};
}

TEST(SyncPgBook, SyncsBothWaysMergesAndDoublesNothing)
{
    SyncFixture f(DavServerKind::Radicale);
    ASSERT_NO_FATAL_FAILURE(f.startServer());
    ASSERT_NO_FATAL_FAILURE(f.writeNetrc(QLatin1String(DavServer::kPassword)));
    TestDatabase db;
    db.makeBook({entry("Uma", "Server", "Turku")});
    // From here on the tool is pointed at the database's address instead of the fixture's own
    // book.
    f.book = db.uri();
    ASSERT_EQ(f.putCard("vic.vcf", phoneCard("vic-1", "Vic", "Phone", "Oulu")), 201);

    SyncRun run = f.sync();
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Uma exists only in the book and Vic only on the server, hence one card each way.
    EXPECT_TRUE(run.err.contains("synced: 1 up, 1 down")) << run.err.toStdString();
    EXPECT_EQ(sorted(db.rows()), sorted({entry("Uma", "Server", "Turku"), entry("Vic", "Phone", "Oulu")}));

    // The two edits touch different fields of Vic: Oulu becomes Espoo in the book, Phone becomes
    // Phones on the server. So they must merge into Phones, Espoo without a conflict.
    db.exec(QStringLiteral("UPDATE \"Addresses\" SET \"City\" = 'Espoo' WHERE \"FirstName\" = 'Vic'"));
    const ServerCard vic = f.serverCards().value(f.server.collectionPath() + "vic.vcf");
    QByteArray changed = vic.card;
    changed.replace("N:Phone;Vic", "N:Phones;Vic");
    const int put = f.putCard(f.server.collectionPath() + "vic.vcf", changed, vic.etag);
    ASSERT_TRUE(put == 201 || put == 204) << put;
    // No address is passed this time; it has to come from the pairing the first sync stored in the
    // database.
    run = f.sync({}, false);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("1 merged, 0 conflicts")) << run.err.toStdString();
    EXPECT_EQ(sorted(db.rows()), sorted({entry("Uma", "Server", "Turku"), entry("Vic", "Phones", "Espoo")}));
    run = f.sync({}, false);
    EXPECT_TRUE(run.err.contains("synced: 0 up, 0 down, 0 merged")) << run.err.toStdString();
    // Still two cards: the merge rewrote Vic's card in place and added none beside it.
    EXPECT_EQ(f.serverCards().size(), 2);
    f.checkNoPasswordShown();
}

// The options of a pairing are kept in the server's book too: a later sync needs no --ca.
TEST(SyncPgBook, ThePairingKeepsItsOptions)
{
    SyncFixture f(DavServerKind::RadicaleTls);
    ASSERT_NO_FATAL_FAILURE(f.startServer());
    ASSERT_NO_FATAL_FAILURE(f.writeNetrc(QLatin1String(DavServer::kPassword)));
    TestDatabase db;
    db.makeBook({entry("Ula", "Kept")});
    f.book = db.uri();
    SyncRun run = f.sync({"--user", DavServer::kUser});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Only the book is named, so address, user and CA file must all come from the pairing. Without
    // the CA file the TLS server would be refused.
    run = f.tool({"sync", f.book});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("synced: 0 up, 0 down")) << run.err.toStdString();
    const SyncRun listed = f.tool({"sync", "--list", f.book});
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(("address book\t" + f.server.collection()).toUtf8())) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains("user\tann\n")) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(("--ca\t" + f.server.caFile()).toUtf8())) << listed.out.toStdString();
}

// A role that may store entries but not make the table of cards hears what to grant, before the
// sync changes anything on either side.
TEST(SyncPgBook, ARoleThatMayNotKeepCardsIsToldWhatToGrantBeforeAnyChange)
{
    SyncFixture f(DavServerKind::Radicale);
    ASSERT_NO_FATAL_FAILURE(f.startServer());
    ASSERT_NO_FATAL_FAILURE(f.writeNetrc(QLatin1String(DavServer::kPassword)));
    TestDatabase db;
    db.makeBook({entry("Uma", "Server", "Turku")});
    f.book = db.uri();
    // This sync runs with the owner's rights and leaves the pairing and its entries in place, so
    // the clerk's run below lacks nothing but the table of cards.
    SyncRun run = f.sync();
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    db.exec(QStringLiteral("DROP TABLE \"Address Cards\""));
    const QString clerk = db.createRole(QStringLiteral("clerk"));
    // One arg() call fills both places marked %1. The role gets the rows of four tables and the
    // sequences that inserts draw from, but no right to create a table.
    db.exec(QStringLiteral(
                "GRANT SELECT, INSERT, UPDATE, DELETE ON \"Addresses\", \"Addresses Query\", \"Address Sync Pairing\", "
                "\"Address Sync Entries\" TO %1; GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %1")
                .arg(clerk));
    // Now each side has a change waiting, a new card to come down and a city to go up, so a sync
    // that stopped halfway would show in the checks below.
    ASSERT_EQ(f.putCard("vic.vcf", phoneCard("vic-1", "Vic", "Phone", "Oulu", "TEL:+358 40 1\r\n")), 201);
    db.exec(QStringLiteral("UPDATE \"Addresses\" SET \"City\" = 'Espoo'"));
    const auto cards = f.serverCards();

    f.book = db.uri(clerk);
    run = f.sync({}, false);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("needs CREATE on schema public")) << run.err.toStdString();
    // Espoo is the edit made above; Vic's absence shows that nothing came down.
    EXPECT_EQ(db.rows(), std::vector<EntryValues>{entry("Uma", "Server", "Espoo")});
    // The hrefs show that no card was added or removed, and the unchanged ETags that none was
    // rewritten.
    EXPECT_EQ(f.serverCards().keys(), cards.keys());
    for (const QString &href : cards.keys())
        EXPECT_EQ(f.serverCards().value(href).etag, cards.value(href).etag) << href.toStdString();
    f.checkNoPasswordShown();
}

} // namespace
