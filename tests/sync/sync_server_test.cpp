// addressbook-tool sync against real servers: first syncs both ways without doubles, edits
// meeting field by field, conflicts reported and kept, deletions both ways, cards whose other
// properties go back byte for byte, the sync token and the ETag listing, and syncs cut short.
#include "records/open/record_source.h"
#include "tests/support/book_fixture.h"
#include "tests/sync/sync_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>

#include <csignal>

namespace {

// Runs each test once per server kind, with a fixture built anew for every test, so no cards, book
// or pairing carry over. The helpers use fatal assertions, which only return from the function
// they stand in; callers therefore wrap them in ASSERT_NO_FATAL_FAILURE to stop the test as well.
class SyncServerTest : public ::testing::TestWithParam<DavServerKind> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(f.startServer());
        ASSERT_NO_FATAL_FAILURE(f.writeNetrc(QLatin1String(DavServer::kPassword)));
    }
    // GoogleTest calls this after a failed or skipped test body too, so the password check covers
    // those runs as well.
    void TearDown() override { f.checkNoPasswordShown(); }

    // Syncs and expects success.
    void syncOk(const QStringList &extra = {})
    {
        const SyncRun run = f.sync(extra);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        // Set only after success. A failed sync leaves the previous run here, which is one more
        // reason for callers to stop at the failure.
        last = run;
    }

    // The server's cards by their UID.
    QMap<QString, ServerCard> byUid()
    {
        // The value runs from behind "UID:" to the carriage return, so "UID:jo-1\r\n" gives the
        // key jo-1. Cards that share a UID fall together into one key, the later one replacing the
        // earlier.
        QMap<QString, ServerCard> cards;
        for (const ServerCard &card : f.serverCards()) {
            const qsizetype at = card.card.indexOf("UID:");
            const QByteArray uid = card.card.mid(at + 4, card.card.indexOf('\r', at) - at - 4);
            cards.insert(QString::fromUtf8(uid), card);
        }
        return cards;
    }

    // Finds the path under which the server keeps a card, or an empty string when no card has the
    // UID. The carriage return in the search text ends the match, so eve-1 does not find a card
    // whose UID is eve-12.
    QString hrefOf(const QString &uid)
    {
        const auto cards = f.serverCards();
        for (auto it = cards.begin(); it != cards.end(); ++it)
            if (it->card.contains(("UID:" + uid + "\r").toUtf8()))
                return it.key();
        return {};
    }

    // Keeps the server's current sync token in the book, so the next sync's listing does not
    // show the changes made until now.
    void keepTokenOfNow()
    {
        // An empty sync-token asks for the full listing, and the answer carries the token of the
        // present state.
        const CurlReply token =
            curlRequest(f.server, "REPORT", f.server.collection(),
                        "<?xml version=\"1.0\"?><sync-collection xmlns=\"DAV:\"><sync-token/><sync-level>1</sync-level>"
                        "<prop><getetag/></prop></sync-collection>",
                        {"Depth: 0", "Content-Type: application/xml"});
        // Searching without the opening bracket finds the element with or without a namespace
        // prefix. The search text is 11 characters long, so from "<d:sync-token>t1</d:sync-token>"
        // the value taken is t1.
        const qsizetype at = token.body.indexOf("sync-token>");
        const QByteArray value = token.body.mid(at + 11, token.body.indexOf('<', at) - at - 11);
        ASSERT_FALSE(value.isEmpty()) << token.body.toStdString();
        // Only the token moves forward; the ETags the book remembers for its cards stay old. That
        // mismatch is what makes the next upload or deletion fail its If-Match check.
        sqlOn(f.book, ("UPDATE \"Address Sync Pairing\" SET SyncToken = '" + value + "'").constData());
    }

    SyncFixture f{GetParam()};
    SyncRun last;
};

// Sorts a copy, so tests can compare contents where the order in which cards came down may differ
// between servers.
std::vector<Row> sorted(std::vector<Row> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_P(SyncServerTest, FirstSyncGoesBothWaysAndASecondDoublesNothing)
{
    makeBook(f.book, {row("Ann", "Smith", "1 Main St", "Paris", "IDF"), row("Bob", "Jones")});
    ASSERT_EQ(f.putCard("carl.vcf", phoneCard("carl-1", "Carl", "Berg", "Oslo")), 201);
    ASSERT_EQ(f.putCard("dora.vcf", phoneCard("dora-1", "Dora", "Lind")), 201);

    ASSERT_NO_FATAL_FAILURE(syncOk());
    // Ann and Bob are known only to the book, Carl and Dora only to the server.
    EXPECT_TRUE(last.err.contains("synced: 2 up, 2 down")) << last.err.toStdString();
    const auto expected = sorted({row("Ann", "Smith", "1 Main St", "Paris", "IDF"), row("Bob", "Jones", "", "", ""),
                                  row("Carl", "Berg", "", "Oslo", ""), row("Dora", "Lind", "", "", "")});
    EXPECT_EQ(sorted(readBook(f.book)), expected);
    EXPECT_EQ(f.serverCards().size(), 4);

    // Two repeats, because the second also checks the state that an idle sync leaves behind, not
    // just the state the first sync wrote.
    for (int again = 0; again < 2; ++again) {
        ASSERT_NO_FATAL_FAILURE(syncOk({}));
        EXPECT_TRUE(last.err.contains("synced: 0 up, 0 down, 0 merged")) << last.err.toStdString();
    }
    // The pairing is kept in the book: no URL needed now.
    const SyncRun noUrl = f.sync({}, false);
    EXPECT_EQ(noUrl.status, 0) << noUrl.err.toStdString();
    EXPECT_EQ(sorted(readBook(f.book)), expected);
    EXPECT_EQ(f.serverCards().size(), 4);
}

TEST_P(SyncServerTest, EditsOnBothSidesMeetFieldByField)
{
    // Runs the same edits through both ways of finding changes on the server. Both passes use one
    // server, so each starts by clearing what the other may have left, and each has its own UID.
    for (const bool etagsOnly : {false, true}) {
        SCOPED_TRACE(etagsOnly ? "ETag listing" : "sync token");
        const QStringList mode = etagsOnly ? QStringList{"--etags-only"} : QStringList{};
        const QString uid = etagsOnly ? QStringLiteral("eve-2") : QStringLiteral("eve-1");
        // The pairing and the sync state live in the book's file, so removing it makes the next
        // sync a first one.
        QFile::remove(f.book);
        // keys() returns a list of its own, so deleting cards on the server does not disturb the
        // loop.
        for (const QString &href : f.serverCards().keys())
            f.deleteCard(href, f.serverCards().value(href).etag);
        makeBook(f.book, {});
        ASSERT_EQ(f.putCard(uid + ".vcf", phoneCard(uid, "Eve", "Hart", "Rome")), 201);
        ASSERT_NO_FATAL_FAILURE(syncOk(mode));
        ASSERT_EQ(readBook(f.book), (std::vector<Row>{row("Eve", "Hart", "", "Rome", "")}));

        // The book changes the city, the server the family name.
        sqlOn(f.book, "UPDATE Addresses SET City = 'Milan'");
        const QString href = hrefOf(uid);
        const ServerCard before = f.serverCards().value(href);
        QByteArray changed = before.card;
        changed.replace("N:Hart;Eve", "N:Hartley;Eve");
        // Sent with the ETag just read, so the server accepts it as a change to the current card.
        // Servers answer an overwrite with 201 or 204, and both count as success.
        const int put = f.putCard(href, changed, before.etag);
        ASSERT_TRUE(put == 201 || put == 204) << put;
        ASSERT_NO_FATAL_FAILURE(syncOk(mode));
        EXPECT_TRUE(last.err.contains("1 merged, 0 conflicts")) << last.err.toStdString();
        // Hartley comes from the server and Milan from the book: each side's edit survives because
        // the other side left that field alone.
        EXPECT_EQ(readBook(f.book), (std::vector<Row>{row("Eve", "Hartley", "", "Milan", "")}));
        const QByteArray now = f.serverCards().value(href).card;
        EXPECT_TRUE(now.contains("N:Hartley;Eve")) << now.toStdString();
        EXPECT_TRUE(now.contains(";Milan;")) << now.toStdString();
    }
}

// The same field changed on both sides: the preferred side's value is kept in both places, the
// other is reported (entry, field, both values) and kept as a note in the card.
TEST_P(SyncServerTest, TheSameFieldChangedOnBothSidesIsReportedAndKept)
{
    // The book always says Graz and the server Vienna. Without an option the server's value is
    // kept; with --prefer local the book's is, and the two change places in the report and in the
    // note.
    const struct {
        QStringList options;
        const char *kept;
        const char *other;
    } cases[] = {
        {{}, "Vienna", "Graz"},
        {{"--prefer", "local"}, "Graz", "Vienna"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kept);
        QFile::remove(f.book);
        makeBook(f.book, {});
        // The kept city makes the UID differ between the cases, finn-Vienna and then finn-Graz, as
        // both run against one server.
        const QString uid = QStringLiteral("finn-") + QLatin1String(c.kept);
        ASSERT_EQ(f.putCard(uid + ".vcf", phoneCard(uid, "Finn", "Moe", "Linz")), 201);
        ASSERT_NO_FATAL_FAILURE(syncOk());
        const QString href = hrefOf(uid);

        sqlOn(f.book, "UPDATE Addresses SET City = 'Graz' WHERE FirstName = 'Finn'");
        const ServerCard before = f.serverCards().value(href);
        QByteArray changed = before.card;
        // The semicolons tie the match to the address component, so no other text with that name
        // in it would be changed.
        changed.replace(";Linz;", ";Vienna;");
        const int put = f.putCard(href, changed, before.etag);
        ASSERT_TRUE(put == 201 || put == 204) << put;

        ASSERT_NO_FATAL_FAILURE(syncOk(c.options));
        // The book was made anew and Finn's is its only entry, hence the number 1.
        EXPECT_TRUE(last.err.contains(
            QStringLiteral("conflict: \"Finn Moe\" (entry 1), City: kept \"%1\"").arg(QLatin1String(c.kept))))
            << last.err.toStdString();
        EXPECT_TRUE(last.err.contains(QStringLiteral("other \"%1\"").arg(QLatin1String(c.other))))
            << last.err.toStdString();
        EXPECT_EQ(readBook(f.book), (std::vector<Row>{row("Finn", "Moe", "", c.kept, "")}));
        const QByteArray now = f.serverCards().value(href).card;
        EXPECT_TRUE(now.contains(";" + QByteArray(c.kept) + ";")) << now.toStdString();
        // A comma inside a vCard text value is escaped with a backslash, so the card holds
        // "conflict\, City".
        EXPECT_TRUE(now.contains("NOTE:Sync conflict\\, City: " + QByteArray(c.other))) << now.toStdString();
        // The conflict must be settled for good: a sync without the option neither reports it
        // again nor turns the kept value round.
        ASSERT_NO_FATAL_FAILURE(syncOk());
        EXPECT_TRUE(last.err.contains("0 up, 0 down, 0 merged, 0 conflicts")) << last.err.toStdString();
        // Empties the server for the next case, whose book starts empty and would otherwise
        // receive this card too.
        for (const QString &stale : f.serverCards().keys())
            f.deleteCard(stale, f.serverCards().value(stale).etag);
    }
}

TEST_P(SyncServerTest, DeletionsGoBothWaysAndAChangeWinsOverADeletion)
{
    // Ida is changed on neither side and shows that the deletions around her leave other entries
    // alone.
    makeBook(f.book, {row("Gus", "Here"), row("Hal", "Here"), row("Ida", "Here")});
    ASSERT_EQ(f.putCard("jo.vcf", phoneCard("jo-1", "Jo", "There")), 201);
    ASSERT_EQ(f.putCard("kim.vcf", phoneCard("kim-1", "Kim", "There")), 201);
    ASSERT_NO_FATAL_FAILURE(syncOk());
    ASSERT_EQ(readBook(f.book).size(), 5u);

    // Deleted here: Gus; deleted there: Jo; deleted here but changed there: Kim; changed here
    // but deleted there: Hal.
    const auto cards = f.serverCards();
    QString halHref;
    for (auto it = cards.begin(); it != cards.end(); ++it) {
        if (it->card.contains("UID:jo-1")) {
            const int deleted = f.deleteCard(it.key(), it->etag);
            ASSERT_TRUE(deleted == 200 || deleted == 204) << deleted;
        }
        if (it->card.contains("UID:kim-1")) {
            QByteArray moved = it->card;
            moved.replace("N:There;Kim", "N:Elsewhere;Kim");
            const int put = f.putCard(it.key(), moved, it->etag);
            ASSERT_TRUE(put == 201 || put == 204) << put;
        }
        // Hal's card was made by the sync and its UID is not known here, so it is found by its
        // name line.
        if (it->card.contains("N:Here;Hal")) {
            halHref = it.key();
            const int deleted = f.deleteCard(it.key(), it->etag);
            ASSERT_TRUE(deleted == 200 || deleted == 204) << deleted;
        }
    }
    // These edits come after the server's and before any sync, so the next one meets all four
    // cases at once.
    sqlOn(f.book, "DELETE FROM Addresses WHERE FirstName IN ('Gus', 'Kim')");
    sqlOn(f.book, "UPDATE Addresses SET City = 'Kept' WHERE FirstName = 'Hal'");

    ASSERT_NO_FATAL_FAILURE(syncOk());
    // Jo goes from the book and Gus from the server. Kim and Hal are not counted, because in both
    // cases the side that changed the entry wins over the side that deleted it.
    EXPECT_TRUE(last.err.contains("1 deleted here, 1 deleted there")) << last.err.toStdString();
    EXPECT_EQ(sorted(readBook(f.book)), sorted({row("Hal", "Here", "", "Kept", ""), row("Ida", "Here", "", "", ""),
                                                row("Kim", "Elsewhere", "", "", "")}));
    // The line break in the search text keeps an FN line from matching. From "\nN:Here;Hal;;;\r\n"
    // the part taken is Here;Hal;;; and sorting the names makes the server's listing order
    // irrelevant.
    QStringList names;
    for (const ServerCard &card : f.serverCards())
        names << QString::fromUtf8(card.card.mid(card.card.indexOf("\nN:") + 3).split('\r').front());
    names.sort();
    EXPECT_EQ(names, (QStringList{"Elsewhere;Kim;;;", "Here;Hal;;;", "Here;Ida;;;"}));
    // Kim's restored entry and Hal's restored card must be tied together again, or this sync would
    // add or delete one of them.
    ASSERT_NO_FATAL_FAILURE(syncOk());
    EXPECT_TRUE(last.err.contains("synced: 0 up, 0 down, 0 merged, 0 conflicts, 0 deleted here, 0 deleted there"))
        << last.err.toStdString();
}

// What the book does not show goes back to the server byte for byte; only the changed line is new.
TEST_P(SyncServerTest, PropertiesTheBookDoesNotShowRoundTripUnchanged)
{
    // None of these properties has a column in the book. The photo is folded over two lines, the
    // second starting with a space, so a card that was unfolded and folded elsewhere would fail
    // the comparison.
    const QByteArray extra =
        "TEL;TYPE=CELL:+43 660 1234567\r\n"
        "EMAIL;TYPE=HOME:lena@example.org\r\n"
        "X-PHONE-COLOR:teal\r\n"
        "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk\r\n"
        " +M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==\r\n";
    const QByteArray card = phoneCard("lena-1", "Lena", "Auer", "Wels", extra);
    ASSERT_EQ(f.putCard("lena.vcf", card), 201);
    makeBook(f.book, {});
    ASSERT_NO_FATAL_FAILURE(syncOk());
    // The baseline is the card as the server returns it, not as it was sent, since a server may
    // rewrite a card when storing it.
    const QByteArray stored = f.serverCards().value(f.server.collectionPath() + "lena.vcf").card;

    sqlOn(f.book, "UPDATE Addresses SET City = 'Steyr'");
    // Taken before the sync, so the REV written by it cannot be earlier. The format has a fixed
    // width of 16 characters from year to second, so comparing the bytes compares the times.
    const QByteArray before = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'").toLatin1();
    ASSERT_NO_FATAL_FAILURE(syncOk());
    QByteArray after = f.serverCards().value(f.server.collectionPath() + "lena.vcf").card;
    // The card written carries a REV of its moment; else only the changed line differs.
    const qsizetype rev = after.indexOf("\r\nREV:");
    ASSERT_GE(rev, 0) << after.toStdString();
    // Six characters are skipped, the line break and "REV:", to reach the time itself.
    EXPECT_GE(after.mid(rev + 6, before.size()), before);
    // Cuts from the line break before REV to the one that ends it, so exactly one line goes. The
    // search starts two characters on, or it would find the first break again.
    after.remove(rev, after.indexOf("\r\n", rev + 2) - rev);
    QByteArray expected = stored;
    expected.replace("ADR;TYPE=HOME:;;;Wels;;;", "ADR;TYPE=HOME:;;;Steyr;;;");
    // A server that stamps the cards it stores (DAViCal) had its own REV there, which ours replaced.
    if (const qsizetype stamped = expected.indexOf("\r\nREV:"); stamped >= 0)
        expected.remove(stamped, expected.indexOf("\r\n", stamped + 2) - stamped);
    // Compared as whole cards, so a property that was moved, refolded or lost fails as well as a
    // changed one.
    EXPECT_EQ(after.toStdString(), expected.toStdString());
    EXPECT_TRUE(after.contains("PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo")) << after.toStdString();
}

// A vCard 2.1 another client stored as it wrote it, its name and address quoted-printable UTF-8
// (the address with a soft line break): the sync reads it as an import does, and a change here
// rewrites only the address, in a form 2.1 readers take, the other lines kept byte for byte.
TEST_P(SyncServerTest, AQuotedPrintableCardOfVersion21ComesDownDecoded)
{
    if (GetParam() != DavServerKind::Xandikos)
        GTEST_SKIP() << "Radicale refuses a vCard 2.1 (400); Xandikos keeps it as given";
    // The escapes are UTF-8 bytes, =C3=BC standing for ü. The equals sign at the end of the
    // address line is the soft break: "Berl=" and "in" must join to Berlin before the address is
    // split at its semicolons.
    const QByteArray card = "BEGIN:VCARD\r\n"
                            "VERSION:2.1\r\n"
                            "UID:joerg-21\r\n"
                            "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgens;J=C3=B6rg\r\n"
                            "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=B6rg J=C3=BCrgens\r\n"
                            "TEL;HOME;VOICE:+49 30 1234\r\n"
                            "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Hauptstra=C3=9Fe 5;Berl=\r\n"
                            "in;;10115;DE\r\n"
                            "END:VCARD\r\n";
    ASSERT_EQ(f.putCard("joerg.vcf", card), 201);
    const QByteArray stored = byUid().value("joerg-21").card;
    makeBook(f.book, {});
    ASSERT_NO_FATAL_FAILURE(syncOk());
    const std::vector<Row> expected{row("Jörg", "Jürgens", "Hauptstraße 5", "Berlin", "10115")};
    EXPECT_EQ(readBook(f.book), expected);
    // The same card imported into a second book must give the same row, which holds the sync and
    // the import to one reading of it.
    const QString imported = f.dir.path(QStringLiteral("imported.db"));
    makeBook(imported, {});
    const SyncRun import = f.tool({"import", imported, f.dir.write(QStringLiteral("joerg.vcf"), card)});
    ASSERT_EQ(import.status, 0) << import.err.toStdString();
    EXPECT_EQ(readBook(imported), expected);

    sqlOn(f.book, "UPDATE Addresses SET City = 'Potsdam'");
    ASSERT_NO_FATAL_FAILURE(syncOk());
    const QByteArray after = byUid().value("joerg-21").card;
    // Asks that the sync leave each line as present or absent as it was in the stored card, so the
    // check does not depend on how the server keeps the card.
    for (const QByteArray kept :
         {"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgens;J=C3=B6rg\r\n", "TEL;HOME;VOICE:+49 30 1234\r\n"})
        EXPECT_EQ(after.contains(kept), stored.contains(kept)) << after.toStdString();
    // The new address is plain UTF-8 instead of quoted-printable. Street, postal code and country
    // stand as before, though the book has no column for the country.
    EXPECT_TRUE(after.contains("Hauptstraße 5;Potsdam;;10115;DE")) << after.toStdString();
    // The rewritten card must read back to the same values, or each sync would find a change to
    // make.
    ASSERT_NO_FATAL_FAILURE(syncOk());
    EXPECT_TRUE(last.err.contains("synced: 0 up, 0 down, 0 merged")) << last.err.toStdString();
    EXPECT_EQ(readBook(f.book), (std::vector<Row>{row("Jörg", "Jürgens", "Hauptstraße 5", "Potsdam", "10115")}));
}

TEST_P(SyncServerTest, DryRunSaysWhatWouldChangeAndChangesNothing)
{
    makeBook(f.book, {row("Max", "Local")});
    ASSERT_EQ(f.putCard("nia.vcf", phoneCard("nia-1", "Nia", "Remote")), 201);
    // Both sides have something to send, so the report has to name one change in each direction
    // while the counts below stay as they were.
    const SyncRun run = f.sync({"--dry-run"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("would change in the book: add \"Nia Remote\"")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("would change on the server: send \"Max Local\", new")) << run.err.toStdString();
    EXPECT_EQ(readBook(f.book), (std::vector<Row>{row("Max", "Local")}));
    EXPECT_EQ(f.serverCards().size(), 1);
}

TEST_P(SyncServerTest, AWrongPasswordFailsWithStatusOneAndShowsNoPassword)
{
    if (!f.server.needsPassword())
        GTEST_SKIP() << "this server asks for no password";
    makeBook(f.book, {row("Oda", "Lund")});
    // The prefix makes the password wrong and also easy to find: the check below looks for "not-"
    // in the tool's output.
    ASSERT_NO_FATAL_FAILURE(f.writeNetrc(QStringLiteral("not-") + QLatin1String(DavServer::kPassword)));
    const SyncRun run = f.sync();
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("refused the user name or password (401)")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("not-")) << run.err.toStdString();
}

// A sync killed at any moment leaves both sides so that the next one completes it without
// doubling anything.
TEST_P(SyncServerTest, ASyncKilledAtAnyMomentIsCompletedByTheNextWithoutDoubles)
{
    // The names on the two sides never match, so a complete sync gives 60 + 60 = 120 on both, and
    // a doubled entry or card would raise the count.
    std::vector<Row> rows;
    rows.reserve(60);
    for (int i = 0; i < 60; ++i)
        rows.push_back(row(QStringLiteral("Here%1").arg(i).toUtf8().constData(), "Local"));
    makeBook(f.book, rows);
    for (int i = 0; i < 60; ++i) {
        const QString uid = QStringLiteral("there-%1").arg(i);
        ASSERT_EQ(f.putCard(uid + ".vcf", phoneCard(uid, QStringLiteral("There%1").arg(i), "Remote")), 201);
    }
    // The delays let the kills land at different stages, and each run starts from whatever the
    // killed one before it left behind.
    for (const int afterMs : {150, 400, 700}) {
        auto process = f.startSync();
        ASSERT_TRUE(process->waitForStarted());
        // Returns early if the sync ends within the delay, which is why the state is checked
        // before the signal is sent.
        process->waitForFinished(afterMs);
        if (process->state() == QProcess::Running)
            ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        // Waits until the process is really gone, so the next sync never runs beside it on the
        // same book.
        process->waitForFinished();
    }
    // The first sync finishes the work that was cut short; the second shows that nothing remained
    // to be done.
    ASSERT_NO_FATAL_FAILURE(syncOk());
    ASSERT_NO_FATAL_FAILURE(syncOk());
    EXPECT_TRUE(last.err.contains("synced: 0 up, 0 down")) << last.err.toStdString();
    EXPECT_EQ(readBook(f.book).size(), 120u);
    EXPECT_EQ(f.serverCards().size(), 120);
}

TEST_P(SyncServerTest, AServerGoneMidSyncFailsCleanlyAndTheNextSyncCompletes)
{
    std::vector<Row> rows;
    rows.reserve(150);
    for (int i = 0; i < 150; ++i)
        rows.push_back(row(QStringLiteral("P%1").arg(i).toUtf8().constData(), "Gone"));
    makeBook(f.book, rows);
    // The short timeout keeps a request to the vanished server from holding up the test.
    auto process = f.startSync({"--timeout", "5"});
    ASSERT_TRUE(process->waitForStarted());
    // Gives the sync a moment to get under way; with 150 cards to send, the server is likely to go
    // in the middle of them.
    process->waitForFinished(300);
    f.server.stop();
    ASSERT_TRUE(process->waitForFinished(60000));
    const QString err = QString::fromUtf8(process->readAllStandardError());
    if (process->exitCode() != 0) { // it may have finished before the server went
        EXPECT_TRUE(err.contains("sync failed:")) << err.toStdString();
    }
    // Whatever the exit code, the tool has to end by itself and not by a crash.
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(err.contains(QLatin1String(DavServer::kPassword)));

    ASSERT_TRUE(f.server.start()) << f.server.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(syncOk());
    // Cards that reached the server before it stopped must be recognised and not sent again, or
    // the counts would exceed 150.
    EXPECT_EQ(readBook(f.book).size(), 150u);
    EXPECT_EQ(f.serverCards().size(), 150);
}

// An upload whose card changed on the server unseen (the state's token is newer than the
// change) is refused by If-Match with 412; the card is read again and merged.
TEST_P(SyncServerTest, ARefusedUploadIsReadAgainAndMerged)
{
    makeBook(f.book, {});
    ASSERT_EQ(f.putCard("pia.vcf", phoneCard("pia-1", "Pia", "Roth", "Bonn")), 201);
    ASSERT_NO_FATAL_FAILURE(syncOk());
    const QString href = f.server.collectionPath() + "pia.vcf";
    const ServerCard before = f.serverCards().value(href);
    QByteArray changed = before.card;
    changed.replace("N:Roth;Pia", "N:Rothe;Pia");
    const int put = f.putCard(href, changed, before.etag);
    ASSERT_TRUE(put == 201 || put == 204) << put;
    // The order matters: the token is taken after the server's change, so the next listing leaves
    // that change out and the sync uploads with the old ETag. Taken before it, the token would let
    // the sync see the change and merge without any refusal.
    ASSERT_NO_FATAL_FAILURE(keepTokenOfNow());
    sqlOn(f.book, "UPDATE Addresses SET City = 'Köln'");

    ASSERT_NO_FATAL_FAILURE(syncOk());
    // Both edits are there, so the refused upload was neither dropped nor forced over the other
    // client's name.
    EXPECT_EQ(readBook(f.book), (std::vector<Row>{row("Pia", "Rothe", "", "Köln", "")}));
    const QByteArray now = f.serverCards().value(href).card;
    EXPECT_TRUE(now.contains("N:Rothe;Pia")) << now.toStdString();
    EXPECT_TRUE(now.contains(";Köln;")) << now.toStdString();
}

// An entry deleted here whose card another client changed unseen (the state's token is newer
// than the change): the deletion is refused by If-Match, and the card comes back as an entry.
TEST_P(SyncServerTest, ADeletionOfACardChangedUnseenIsRefusedAndTheCardComesBack)
{
    // A second entry stays, so the deletion is not one that would empty the server.
    makeBook(f.book, {row("Sam", "Stays", "", "Ulm", "")});
    ASSERT_EQ(f.putCard("rex.vcf", phoneCard("rex-1", "Rex", "Old", "Ulm")), 201);
    ASSERT_NO_FATAL_FAILURE(syncOk());
    ASSERT_EQ(readBook(f.book).size(), 2u);
    const int put = f.changeCard("N:Old;Rex", "N:Old;Rex", "N:New;Rex");
    ASSERT_TRUE(put == 201 || put == 204) << put;
    // As the token is newer than the change to Rex, the sync believes it is deleting the card it
    // last saw, and only If-Match stops it.
    ASSERT_NO_FATAL_FAILURE(keepTokenOfNow());
    sqlOn(f.book, "DELETE FROM Addresses WHERE FirstName = 'Rex'");

    ASSERT_NO_FATAL_FAILURE(syncOk());
    EXPECT_TRUE(last.err.contains("0 deleted there")) << last.err.toStdString();
    // Compared unsorted: Sam's entry was never touched, and Rex returns behind it with the name
    // the other client gave him.
    EXPECT_EQ(readBook(f.book),
              (std::vector<Row>{row("Sam", "Stays", "", "Ulm", ""), row("Rex", "New", "", "Ulm", "")}));
    ASSERT_EQ(f.serverCards().size(), 2);
    EXPECT_TRUE(byUid().value("rex-1").card.contains("N:New;Rex"));
}

// A book that imported the phone's cards meets them again on the server by their UIDs, and an
// entry the server lacks goes up with the whole card the book kept for it.
TEST_P(SyncServerTest, AnImportOfTheSameCardsIsNotDoubledAndGoesUpWhole)
{
    const QByteArray wim = phoneCard("wim-1", "Wim", "Dekker", "Delft", "TEL;TYPE=CELL:+31 6 1234\r\n");
    ASSERT_EQ(f.putCard("wim.vcf", wim), 201);
    // Kept for the comparison at the end, as the server may not return a card exactly as it was
    // sent.
    const QByteArray wimThere = byUid().value("wim-1").card; // as the server gives it back
    // One file holds both cards, but only Wim's is on the server already.
    const QString file = f.dir.write(QStringLiteral("phone.vcf"),
                                     wim + phoneCard("xia-1", "Xia", "Berg", "Gouda", "EMAIL:xia@example.org\r\n"));
    const SyncRun imported = f.tool({"import", f.book, file});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    ASSERT_EQ(readBook(f.book).size(), 2u);

    ASSERT_NO_FATAL_FAILURE(syncOk());
    // Xia goes up as new. Wim is on both sides before any pairing exists, is matched by UID and
    // counts as merged, though neither side has to change.
    EXPECT_TRUE(last.err.contains("synced: 1 up, 0 down, 1 merged, 0 conflicts")) << last.err.toStdString();
    EXPECT_EQ(readBook(f.book).size(), 2u);
    const auto cards = byUid();
    ASSERT_EQ(cards.size(), 2) << cards.keys().join(u' ').toStdString();
    // The book has no column for e-mail, so this line can only come from the card kept at the
    // import.
    EXPECT_TRUE(cards.value("xia-1").card.contains("EMAIL:xia@example.org")) << cards.value("xia-1").card.toStdString();
    // Matching Wim must not rewrite his card, which the server already has in full.
    EXPECT_EQ(cards.value("wim-1").card.toStdString(), wimThere.toStdString());
    ASSERT_NO_FATAL_FAILURE(syncOk());
    EXPECT_TRUE(last.err.contains("synced: 0 up, 0 down, 0 merged")) << last.err.toStdString();
}

// The book open elsewhere (as a window holds it) meets the sync's stores as another copy's.
TEST_P(SyncServerTest, ABookOpenElsewhereShowsWhatTheSyncStored)
{
    makeBook(f.book, {row("Quin", "Open", "", "Oslo", ""), row("Rut", "Open")});
    ASSERT_NO_FATAL_FAILURE(syncOk());
    // Opened between the two syncs, so this second handle has the old city before the tool stores
    // the new one from another process.
    const std::unique_ptr<Recordset> open = openRecordSource(f.book);
    open->moveFirst();
    ASSERT_EQ(open->fieldValue(QStringLiteral("City")), QStringLiteral("Oslo"));
    const int put = f.changeCard("N:Open;Quin", ";Oslo;", ";Bergen;");
    ASSERT_TRUE(put == 201 || put == 204) << put;
    ASSERT_NO_FATAL_FAILURE(syncOk());
    EXPECT_TRUE(last.err.contains("0 up, 1 down")) << last.err.toStdString();
    // Leaving the record and coming back is what brings in the stored value; the test does not ask
    // for it while the record stays current.
    open->moveNext();
    open->movePrevious();
    EXPECT_EQ(open->fieldValue(QStringLiteral("City")), QStringLiteral("Bergen"));
    open->close();
}

// Given the server alone, the sync finds the address book (the well-known address, the user's
// principal, its address book home); with two there, it asks which, by --collection.
TEST_P(SyncServerTest, TheServerAloneIsEnoughToFindTheAddressBook)
{
    // These calls go through tool() with their arguments spelled out, so the CA file has to be
    // added by hand for the TLS server.
    const QStringList ca = GetParam() == DavServerKind::RadicaleTls
                               ? QStringList{QStringLiteral("--ca"), f.server.caFile()}
                               : QStringList{};
    const QString root = f.server.root();
    makeBook(f.book, {row("Uli", "Found")});
    // Listing takes the server's address alone and needs no book.
    const SyncRun listed = f.tool(QStringList{"sync", "--list", root} + ca);
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(f.server.collection().toUtf8())) << listed.out.toStdString();
    const SyncRun found = f.tool(QStringList{"sync", f.book, root} + ca);
    ASSERT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_TRUE(found.err.contains("synced: 1 up")) << found.err.toStdString();
    EXPECT_EQ(f.serverCards().size(), 1);
    ASSERT_NO_FATAL_FAILURE(syncOk());

    // Builds the address of a second collection beside the first. With the path /ann/book/,
    // section() keeps /ann, and the result is the root followed by /ann/work/; chopped(1) drops
    // the root's closing slash so that it is not doubled.
    const QString work = f.server.root().chopped(1) + f.server.collectionPath().section(u'/', 0, -3) + "/work/";
    // The resource type in the body makes the new collection an address book. A plain one would
    // not count as a second choice for the sync.
    const CurlReply made = curlRequest(f.server, "MKCOL", work,
                                       "<?xml version=\"1.0\"?><mkcol xmlns=\"DAV:\" "
                                       "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><set><prop><resourcetype>"
                                       "<collection/><C:addressbook/></resourcetype></prop></set></mkcol>",
                                       {"Content-Type: application/xml"});
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    // If-None-Match with a star lets the upload succeed only if no such card exists, so 201 means
    // it was created.
    ASSERT_EQ(curlRequest(f.server, "PUT", work + "vera.vcf", phoneCard("vera-1", "Vera", "Work"),
                          {"Content-Type: text/vcard; charset=utf-8", "If-None-Match: *"})
                  .status,
              201);
    // A new book, because the first one is already paired with an address book and would have no
    // need to ask.
    const QString other = f.dir.path(QStringLiteral("other.sqlite"));
    makeBook(other, {});
    const SyncRun asked = f.tool(QStringList{"sync", other, root} + ca);
    // Status 2 sets this apart from the 1 of a sync that failed: the command needs one more option
    // from the user.
    EXPECT_EQ(asked.status, 2);
    EXPECT_TRUE(asked.err.contains("several address books")) << asked.err.toStdString();
    EXPECT_TRUE(asked.err.contains("--collection NAME")) << asked.err.toStdString();
    // The name given is the last part of the collection's path.
    const SyncRun chosen = f.tool(QStringList{"sync", other, root, "--collection", "work"} + ca);
    ASSERT_EQ(chosen.status, 0) << chosen.err.toStdString();
    EXPECT_EQ(readBook(other), (std::vector<Row>{row("Vera", "Work")}));
    EXPECT_EQ(f.serverCards().size(), 1); // the first address book is untouched
}

TEST_P(SyncServerTest, AServerWhoseCertificateNoCaVouchesForIsRefused)
{
    if (GetParam() != DavServerKind::RadicaleTls)
        GTEST_SKIP() << "for the server behind TLS";
    makeBook(f.book, {row("Sam", "Tls")});
    // Run without --ca, so nothing on the command line vouches for the server's certificate.
    const SyncRun run = f.tool({"sync", f.book, f.server.collection()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("could not be reached")) << run.err.toStdString();
    // Sam was waiting to go up; an empty server shows that the connection was given up before any
    // card was sent.
    EXPECT_EQ(f.serverCards().size(), 0);
}

// Makes one instance of every test above per server kind. The function supplies the ending of each
// test's name, so a failure shows which server it happened on; GoogleTest needs these endings to
// be unique.
INSTANTIATE_TEST_SUITE_P(Servers, SyncServerTest, everyServer(),
                         [](const auto &test) { return std::string(nameOf(test.param)); });

} // namespace
