// The server book's key set against what the server holds, through the record source as the
// window opens it: a view whose keys do not ascend, another user's TRUNCATE, an entry added
// while the connection was down, and a walk over several pages with the user's own deletions.
#include "base/failure.h"
#include "records/open/record_source.h"
#include "tests/records/postgres/pg_test_helpers.h"
#include "tests/support/pg_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

const char *const kViewByFirstName =
    R"(CREATE OR REPLACE VIEW "Addresses Query" AS SELECT "ID", "FirstName", "LastName", "Address", "City",
         "StateOrProvince" FROM "Addresses" ORDER BY "FirstName")";

// The first names from the first entry to the last, at most `most` of them.
QStringList walk(Recordset &rs, int most)
{
    QStringList names;
    for (rs.MoveFirst(); rs.EOF_() != Recordset::kTrue && names.size() <= most; rs.MoveNext())
        names << firstName(rs);
    return names;
}

// Lets the event loop take in the server's notices until `done` holds (five seconds at most).
bool whenNoticed(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST(PgKeySet, AViewsOrderIsWalkedWhicheverWayItsKeysRun)
{
    // IDs 1, 2, 3 hold the names in the order given; the view orders them by name.
    const struct {
        const char *name;
        std::vector<EntryValues> rows;
    } cases[] = {
        {"keys 2, 1, 3", {entry("b"), entry("a"), entry("c")}},
        {"keys 1, 3, 2", {entry("a"), entry("c"), entry("b")}},
        {"keys 3, 1, 2", {entry("b"), entry("c"), entry("a")}},
        {"keys 3, 2, 1", {entry("c"), entry("b"), entry("a")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase db;
        db.makeBook(c.rows);
        db.exec(QString::fromUtf8(kViewByFirstName));
        auto rs = openRecordSource(db.uri());
        EXPECT_EQ(walk(*rs, 3), (QStringList{"a", "b", "c"}));
        rs->MoveLast();
        EXPECT_EQ(firstName(*rs), QStringLiteral("c"));
        rs->MovePrevious();
        EXPECT_EQ(firstName(*rs), QStringLiteral("b"));
    }
}

TEST(PgKeySet, AnotherUsersTruncateEmptiesTheBookAtItsNotice)
{
    TestDatabase db;
    db.makeBook({entry("Ann"), entry("Bob"), entry("Cy")});
    auto rs = openRecordSource(db.uri());
    rs->MoveNext();
    ASSERT_EQ(firstName(*rs), QStringLiteral("Bob"));
    db.exec(QStringLiteral(R"(TRUNCATE "Addresses")"));

    EXPECT_TRUE(whenNoticed([&] { return rs->isEmpty(); })) << "the book still holds entries";
    EXPECT_EQ(rs->EOF_(), Recordset::kTrue);
    EXPECT_EQ(rs->BOF(), Recordset::kTrue);
    EXPECT_FALSE(rs->hasCurrent());
    EXPECT_THROW(rs->MoveFirst(), Failure);

    // What another user adds afterwards is the whole book.
    db.exec(QStringLiteral(R"(INSERT INTO "Addresses" ("FirstName") VALUES ('Dan'))"));
    EXPECT_TRUE(whenNoticed([&] { return !rs->isEmpty(); }));
    EXPECT_EQ(walk(*rs, 1), QStringList{"Dan"});
}

TEST(PgKeySet, AnEntryAddedWhileTheConnectionWasDownIsThereOnceItIsMadeAgain)
{
    TestDatabase db;
    db.makeBook({entry("Ann"), entry("Bob")});
    auto rs = openRecordSource(db.uri());
    db.dropConnections();
    db.exec(QStringLiteral(R"(INSERT INTO "Addresses" ("FirstName") VALUES ('Cy'))"));
    try {
        rs->MoveFirst(); // finds the connection lost, and may say so
    } catch (const Failure &) {
    }
    rs->MoveLast(); // connects again
    EXPECT_EQ(firstName(*rs), QStringLiteral("Cy"));
    EXPECT_EQ(walk(*rs, 3), (QStringList{"Ann", "Bob", "Cy"}));
}

// A page of keys holds 8,192 entries; these books hold several, each entry named by its place.
constexpr int kPage = 8192;

QString placeName(int place)
{
    return QStringLiteral("%1").arg(place, 5, 10, QChar(u'0'));
}

void fillPlaces(const TestDatabase &db, int entries)
{
    db.makeBook({});
    db.exec(QStringLiteral(R"(INSERT INTO "Addresses" ("FirstName") SELECT lpad(i::text, 5, '0')
                              FROM generate_series(0, %1) i)")
                .arg(entries - 1));
}

// Steps forward from the first entry until the one at `place`.
void walkTo(Recordset &rs, int place)
{
    rs.MoveFirst();
    for (int step = 0; step < place; ++step)
        rs.MoveNext();
    ASSERT_EQ(firstName(rs), placeName(place));
}

TEST(PgKeySet, AWalkOverSeveralPagesWithTheUsersOwnDeletionsMeetsEveryOtherEntryOnce)
{
    constexpr int kEntries = 3 * kPage + 500;
    TestDatabase db;
    fillPlaces(db, kEntries);
    // Deleted as the walk meets them: inside a page, at either end of one, on the first and last.
    const std::vector<int> deleted = {
        0,         100,         kPage - 1, kPage, 9000, 2 * kPage - 1, 2 * kPage, 2 * kPage + 3000, 3 * kPage - 1,
        3 * kPage, kEntries - 1};

    auto rs = openRecordSource(db.uri());
    QStringList met;
    auto toDelete = deleted.begin();
    rs->MoveFirst();
    for (int step = 0; step <= kEntries && rs->EOF_() != Recordset::kTrue; ++step) {
        const QString shown = firstName(*rs);
        if (toDelete != deleted.end() && shown == placeName(*toDelete)) {
            ++toDelete;
            rs->Delete();
        } else {
            met << shown;
        }
        rs->MoveNext();
    }
    EXPECT_EQ(toDelete, deleted.end()) << "the walk never met " << placeName(*toDelete).toStdString();
    QStringList expected;
    for (int place = 0; place < kEntries; ++place) {
        if (std::find(deleted.begin(), deleted.end(), place) == deleted.end())
            expected << placeName(place);
    }
    ASSERT_EQ(met.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(met[i], expected[i]) << "at " << i;
    EXPECT_EQ(db.rows().size(), static_cast<std::size_t>(expected.size()));
}

TEST(PgKeySet, AJumpFromAWalkPastAPageReadsThePageItLandsOn)
{
    // Pages of one size, so the page read ahead for a walk is as long as the one jumped to.
    TestDatabase db;
    fillPlaces(db, 3 * kPage);
    auto rs = openRecordSource(db.uri());
    const struct {
        const char *name;
        std::function<void()> jump;
        int lands; // the place it lands on
        int next;  // and the place of the step after it
    } cases[] = {
        {"MoveFirst", [&] { rs->MoveFirst(); }, 0, 1},
        {"MoveLast", [&] { rs->MoveLast(); }, 3 * kPage - 1, 3 * kPage - 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(walkTo(*rs, kPage + 10));
        c.jump();
        EXPECT_EQ(firstName(*rs), placeName(c.lands));
        c.next > c.lands ? rs->MoveNext() : rs->MovePrevious();
        EXPECT_EQ(firstName(*rs), placeName(c.next));
    }
    ASSERT_NO_FATAL_FAILURE(walkTo(*rs, 3 * kPage - 1)); // no entry left the key set
}

} // namespace
