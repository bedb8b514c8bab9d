// addressbook-tool sync against real servers, where a side is emptied or replaced, where another
// client changes many cards at once, where random batches of changes meet on both sides, and
// what the book keeps of the cards that came down.
#include "contacts/card_text.h"
#include "tests/support/book_fixture.h"
#include "tests/sync/sync_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <csignal>
#include <iostream>

namespace {

std::vector<Row> sorted(std::vector<Row> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

class SyncConvergenceTest : public ::testing::TestWithParam<DavServerKind> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(f.startServer());
        ASSERT_NO_FATAL_FAILURE(f.writeNetrc(QLatin1String(DavServer::kPassword)));
    }
    void TearDown() override { f.checkNoPasswordShown(); }

    SyncRun syncOk(const QStringList &extra = {})
    {
        SyncRun run = f.sync(extra);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        return run;
    }

    // The address book deleted and made anew, empty (a reset, a restore, another account).
    void remakeAddressBook()
    {
        const CurlReply gone = curlRequest(f.server, "DELETE", f.server.collection());
        ASSERT_TRUE(gone.status == 200 || gone.status == 204) << gone.status;
        ASSERT_TRUE(f.server.makeAddressBook()) << f.server.error().toStdString();
        ASSERT_TRUE(f.serverCards().isEmpty());
    }

    // Each side's cards as "UID fields", sorted: the book's as its export gives them.
    QStringList bookSide()
    {
        const SyncRun exported = f.tool({QStringLiteral("export"), f.book});
        EXPECT_EQ(exported.status, 0) << exported.err.toStdString();
        return cardsIn(exported.out);
    }
    QStringList serverSide()
    {
        QByteArray all;
        for (const ServerCard &card : f.serverCards())
            all += card.card;
        return cardsIn(all);
    }
    static QStringList cardsIn(const QByteArray &cards)
    {
        QStringList all;
        qsizetype at = 0;
        while ((at = cards.indexOf("BEGIN:VCARD", at)) >= 0) {
            const qsizetype end = cards.indexOf("END:VCARD", at);
            const QByteArray card = cards.mid(at, end + 9 - at) + "\r\n";
            QStringList fields;
            for (const FieldValue &field : fieldsOfCard(card))
                fields.append(field.value_or(QString()));
            all.append(uidOfCard(card) + u' ' + fields.join(u'|'));
            at = end;
        }
        all.sort();
        return all;
    }

    SyncFixture f{GetParam()};
};

TEST_P(SyncConvergenceTest, AnAddressBookMadeAnewNeverEmptiesTheBookUnlessForced)
{
    for (const bool etagsOnly : {false, true}) {
        SCOPED_TRACE(etagsOnly ? "ETags only" : "tokens");
        const QStringList mode = etagsOnly ? QStringList{QStringLiteral("--etags-only")} : QStringList{};
        makeBook(f.book, {row("Ann", "Lee"), row("Bo", "Ek"), row("Cy", "Ray"), row("Di", "Fox"), row("Eve", "Moss")});
        syncOk(mode); // uploads only
        ASSERT_EQ(f.serverCards().size(), 5);
        ASSERT_NO_FATAL_FAILURE(remakeAddressBook());

        // Never "0 up, 0 down": refused, saying which side is empty and what the book would lose.
        const SyncRun refused = f.sync(mode);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.contains("the address book on the server is empty, while the last sync left 5 cards "
                                         "in it; syncing would delete 5 entries of the book"))
            << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains("--force-delete")) << refused.err.toStdString();
        EXPECT_EQ(readBook(f.book).size(), 5U);
        EXPECT_TRUE(f.serverCards().isEmpty());

        const SyncRun forced = syncOk(mode + QStringList{QStringLiteral("--force-delete")});
        EXPECT_TRUE(forced.err.contains("5 deleted here")) << forced.err.toStdString();
        EXPECT_TRUE(readBook(f.book).empty());
        QFile::remove(f.book);
    }
}

TEST_P(SyncConvergenceTest, AnEmptiedBookNeverEmptiesTheAddressBookUnlessForced)
{
    for (const bool etagsOnly : {false, true}) {
        SCOPED_TRACE(etagsOnly ? "ETags only" : "tokens");
        const QStringList mode = etagsOnly ? QStringList{QStringLiteral("--etags-only")} : QStringList{};
        makeBook(f.book, {row("Ann", "Lee"), row("Bo", "Ek"), row("Cy", "Ray")});
        syncOk(mode);
        sqlOn(f.book, "DELETE FROM Addresses");
        const SyncRun refused = f.sync(mode);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.contains("the book is empty, while the last sync left 3 entries in it; syncing would "
                                         "delete 3 cards of the address book on the server"))
            << refused.err.toStdString();
        EXPECT_EQ(f.serverCards().size(), 3);

        // Deleting every entry but adding one is no less an emptying of what was synced.
        sqlOn(f.book, "INSERT INTO Addresses (ID, FirstName, LastName) VALUES (100, 'Eve', 'Moss')");
        const SyncRun still = f.sync(mode);
        EXPECT_EQ(still.status, 1);
        EXPECT_TRUE(still.err.contains("the book holds none of the 3 entries the last sync left in it"))
            << still.err.toStdString();
        EXPECT_EQ(f.serverCards().size(), 3);

        const SyncRun forced = syncOk(mode + QStringList{QStringLiteral("--force-delete")});
        EXPECT_TRUE(forced.err.contains("1 up, 0 down, 0 merged, 0 conflicts, 0 deleted here, 3 deleted there"))
            << forced.err.toStdString();
        EXPECT_EQ(serverSide(), bookSide());
        ASSERT_NO_FATAL_FAILURE(remakeAddressBook());
        QFile::remove(f.book);
    }
}

// One batch from another client, as a phone syncs: two cards changed, two new, one deleted.
TEST_P(SyncConvergenceTest, OneBatchFromAnotherClientArrivesWhole)
{
    makeBook(f.book, {row("Ann", "Lee"), row("Bo", "Ek"), row("Cy", "Ray"), row("Di", "Fox"), row("Eve", "Moss")});
    syncOk(); // uploads only
    const auto cards = f.serverCards();
    for (auto it = cards.begin(); it != cards.end(); ++it) {
        if (it->card.contains("FN:Ann Lee") || it->card.contains("FN:Bo Ek")) {
            QByteArray moved = it->card;
            moved.replace("\r\nEND:VCARD", "\r\nADR:;;;Graz;;;\r\nEND:VCARD");
            ASSERT_EQ(f.putCard(it.key(), moved, it->etag) / 100, 2);
        }
        if (it->card.contains("FN:Cy Ray")) {
            ASSERT_EQ(f.deleteCard(it.key(), it->etag) / 100, 2);
        }
    }
    ASSERT_EQ(f.putCard("new-1.vcf", phoneCard("new-1", "Fay", "New")), 201);
    ASSERT_EQ(f.putCard("new-2.vcf", phoneCard("new-2", "Gus", "New")), 201);

    const SyncRun synced = syncOk();
    EXPECT_TRUE(synced.err.contains("0 up, 4 down, 0 merged, 0 conflicts, 1 deleted here, 0 deleted there"))
        << synced.err.toStdString();
    EXPECT_EQ(sorted(readBook(f.book)),
              sorted({row("Ann", "Lee", "", "Graz", ""), row("Bo", "Ek", "", "Graz", ""), row("Di", "Fox", "", "", ""),
                      row("Eve", "Moss", "", "", ""), row("Fay", "New", "", "", ""), row("Gus", "New", "", "", "")}));
    EXPECT_EQ(bookSide(), serverSide());
}

// Random batches of changes on both sides (adds, edits of the same and of other fields,
// deletions, one side changing what the other deletes), a sync after each: after every sync
// both sides hold the same cards, compared card by card.
TEST_P(SyncConvergenceTest, RandomBatchesOnBothSidesConverge)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    std::cout << "seed " << seed << '\n';
    QRandomGenerator random(seed);
    static const char *const kWords[] = {"Oslo", "Lund", "Turku", "Pori", "Vaasa", "Kemi", "Graz", "Linz"};
    const auto word = [&] { return QByteArray(kWords[random.bounded(8)]); };
    int made = 0;
    for (const bool etagsOnly : {false, true}) {
        const QStringList mode = etagsOnly
                                     ? QStringList{QStringLiteral("--etags-only"), QStringLiteral("--force-delete")}
                                     : QStringList{QStringLiteral("--force-delete")};
        makeBook(f.book, {row("Ann", "Lee", "", "Oslo"), row("Bo", "Ek", "", "Lund"), row("Cy", "Ray", "", "Pori")});
        syncOk(mode);
        for (int batch = 0; batch < 6; ++batch) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", ETags only " << etagsOnly << ", batch " << batch);
            const std::vector<Row> entries = readBook(f.book);
            const auto cards = f.serverCards();
            // The book: an entry added, one edited, sometimes one deleted.
            const QByteArray name = "P" + QByteArray::number(++made);
            sqlOn(f.book, ("INSERT INTO Addresses (FirstName, LastName, City) VALUES ('" + name + "', 'Here', '"
                           + word() + "')")
                              .constData());
            const QByteArray edited = entries[random.bounded(static_cast<quint32>(entries.size()))][0]->toUtf8();
            const char *column = random.bounded(2) == 0 ? "City" : "Address";
            sqlOn(f.book, ("UPDATE Addresses SET " + QByteArray(column) + " = '" + word() + "' WHERE FirstName = '"
                           + edited + "'")
                              .constData());
            if (entries.size() > 3 && random.bounded(2) == 0) {
                const QByteArray gone = entries[random.bounded(static_cast<quint32>(entries.size()))][0]->toUtf8();
                sqlOn(f.book, ("DELETE FROM Addresses WHERE FirstName = '" + gone + "'").constData());
            }
            // The server: a card added, one changed (its city: the same field or another one),
            // sometimes one deleted (perhaps the one just edited in the book).
            const QByteArray other = "Q" + QByteArray::number(++made);
            ASSERT_EQ(f.putCard(QString::fromLatin1(other) + ".vcf", phoneCard(other, other, "There", word())), 201);
            auto changed = cards.begin();
            std::advance(changed, random.bounded(static_cast<quint32>(cards.size())));
            QByteArray card = changed->card;
            EntryValues fields = fieldsOfCard(card);
            fields[3] = QString::fromLatin1(word());
            ASSERT_EQ(f.putCard(changed.key(), cardWithFields(card, fields), changed->etag) / 100, 2);
            if (cards.size() > 3 && random.bounded(2) == 0) {
                auto gone = cards.begin();
                std::advance(gone, random.bounded(static_cast<quint32>(cards.size())));
                if (gone != changed) {
                    ASSERT_EQ(f.deleteCard(gone.key(), gone->etag) / 100, 2);
                }
            }
            syncOk(mode);
            ASSERT_EQ(bookSide(), serverSide());
        }
        ASSERT_NO_FATAL_FAILURE(remakeAddressBook());
        QFile::remove(f.book);
    }
}

// A new card on the server and the sync bringing it down killed at a random moment: the next
// sync brings every card into the book, none twice.
TEST_P(SyncConvergenceTest, EveryCardComesDownWhereverASyncIsKilled)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    std::cout << "seed " << seed << '\n';
    QRandomGenerator random(seed);
    makeBook(f.book, {row("Ann", "Lee"), row("Bo", "Ek"), row("Cy", "Ray")});
    syncOk();
    QElapsedTimer took;
    took.start();
    syncOk();
    const int span = std::max(50, static_cast<int>(took.elapsed()) * 2);
#ifdef ADDRESSBOOK_SANITIZED_TESTS
    constexpr int kTrials = 10; // each child starts several times slower
#else
    constexpr int kTrials = 30;
#endif
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", trial " << trial);
        const QString uid = QStringLiteral("kill-%1").arg(trial);
        ASSERT_EQ(f.putCard(uid + ".vcf", phoneCard(uid, uid, QStringLiteral("There"))), 201);
        auto process = f.startSync();
        ASSERT_TRUE(process->waitForStarted());
        process->waitForFinished(static_cast<int>(random.bounded(span)));
        if (process->state() == QProcess::Running)
            ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        process->waitForFinished();
        syncOk();
        ASSERT_EQ(readBook(f.book).size(), static_cast<std::size_t>(4 + trial));
        ASSERT_EQ(bookSide(), serverSide());
    }
}

// What comes down stays in the book: an export gives back every property the server has.
TEST_P(SyncConvergenceTest, WhatComesDownIsKeptInTheBooksCard)
{
    makeBook(f.book, {row("Ann", "Lee", "", "Oslo")});
    syncOk();
    const QByteArray extra =
        "TEL;TYPE=CELL:+43 660 1234567\r\n"
        "EMAIL;TYPE=HOME:lena@example.org\r\n"
        "X-PHONE-COLOR:teal\r\n"
        "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk\r\n"
        " +M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==\r\n";
    ASSERT_EQ(f.putCard("lena.vcf", phoneCard("lena-1", "Lena", "Auer", "Wels", extra)), 201);
    // A phone number added on the server to the card the book already had.
    ASSERT_EQ(f.changeCard("FN:Ann Lee", "\r\nEND:VCARD", "\r\nTEL;TYPE=WORK:+47 22 11 00 99\r\nEND:VCARD") / 100, 2);
    const SyncRun synced = syncOk();
    EXPECT_TRUE(synced.err.contains("0 up, 2 down")) << synced.err.toStdString();

    const SyncRun exported = f.tool({QStringLiteral("export"), f.book});
    ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
    const QByteArray out = exported.out;
    EXPECT_TRUE(out.contains("UID:lena-1")) << out.toStdString();
    EXPECT_TRUE(out.contains("+43 660 1234567")) << out.toStdString();
    EXPECT_TRUE(out.contains("lena@example.org")) << out.toStdString();
    EXPECT_TRUE(out.contains("X-PHONE-COLOR:teal")) << out.toStdString();
    EXPECT_TRUE(out.contains("PHOTO")) << out.toStdString();
    EXPECT_TRUE(out.contains("+47 22 11 00 99")) << out.toStdString();
    EXPECT_EQ(bookSide(), serverSide());

    // The export imported into another book, synced with the same address book: nothing doubles.
    const QString copy = f.dir.path(QStringLiteral("copy.mdb"));
    QFile file(f.dir.path(QStringLiteral("export.vcf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(out);
    file.close();
    const SyncRun imported = f.tool({QStringLiteral("import"), copy, file.fileName()});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    const QString mine = f.book;
    f.book = copy;
    const SyncRun again = syncOk();
    EXPECT_TRUE(again.err.contains("0 up, 0 down")) << again.err.toStdString();
    EXPECT_EQ(f.serverCards().size(), 2);
    EXPECT_EQ(readBook(copy).size(), 2U);
    f.book = mine;
}

INSTANTIATE_TEST_SUITE_P(Servers, SyncConvergenceTest,
                         ::testing::Values(DavServerKind::Radicale, DavServerKind::Xandikos, DavServerKind::Davical),
                         [](const auto &row) { return std::string(nameOf(row.param)); });

} // namespace
