// Two copies of the program on one file: the second copy is a plain SQLite connection of its
// own, so what it does reaches the record source only through the file.
#include "base/failure.h"
#include "records/record_search.h"
#include "records/sqlite/sqlite_recordset.h"
#include "tests/support/book_fixture.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <QSet>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Fields is asked by these names, while setPendingText takes a position: in the tests below 0 is
// the first name, 1 the last name and 3 the City, the same order as the arguments of row().
const QString kFirst = QStringLiteral("FirstName");
const QString kLast = QStringLiteral("LastName");
const QString kCity = QStringLiteral("City");

// A change made by the other copy a moment ago is seen from the next move on.
void letTimePass()
{
    // Twice the span, because values younger than kValuesFreshFor may still be answered from what
    // was read before; a sleep of exactly that length would leave the outcome to timing.
    std::this_thread::sleep_for(SqliteRecordset::kValuesFreshFor * 2);
}

// The two markers keep "no current entry" apart from "an entry whose FirstName is Null", so a
// cursor that lost its entry shows up as such in a failed comparison.
QString firstName(const Recordset &rs)
{
    return rs.hasCurrent() ? rs.Fields(kFirst).value_or(QStringLiteral("<null>")) : QStringLiteral("<none>");
}

// First names from MoveFirst to the end, then from MoveLast back to the start; each walk takes at
// most one step more than the book had entries.
void walkBothWays(Recordset &rs, std::size_t entries, QStringList &forward, QStringList &backward)
{
    // A failed ASSERT returns from this helper but not from the test that called it, so callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE to stop there as well.
    ASSERT_NO_THROW(rs.MoveFirst());
    for (std::size_t step = 0; rs.EOF_() == 0; ++step) {
        // Without this bound, a cursor that kept returning to an entry would loop forever. With 4
        // entries, steps 0 to 4 pass and a sixth round fails.
        ASSERT_LE(step, entries) << "the walk does not reach the end";
        forward << firstName(rs);
        ASSERT_NO_THROW(rs.MoveNext());
    }
    ASSERT_NO_THROW(rs.MoveLast());
    for (std::size_t step = 0; rs.BOF() == 0; ++step) {
        ASSERT_LE(step, entries) << "the walk does not reach the start";
        // Prepending puts the names met backwards into book order again, so both lists can be
        // compared with the same expected one.
        backward.prepend(firstName(rs));
        ASSERT_NO_THROW(rs.MovePrevious());
    }
}

class OtherCopyTest : public ::testing::Test {
protected:
    // Makes the book afresh from the rows and opens it with a notice handler that gathers messages
    // in notices. The handler holds this fixture's address, so the returned recordset must not
    // outlive the fixture.
    std::unique_ptr<SqliteRecordset> openBook(const std::vector<Row> &rows)
    {
        file = dir.path(QStringLiteral("Addresses.mdb"));
        makeBook(file, rows);
        auto rs = SqliteRecordset::open(file);
        rs->setNotice([this](const QString &message) { notices << message; });
        return rs;
    }
    // Ann and Cat share Oslo, so a search for that city has two matches until one of them is
    // deleted.
    std::vector<Row> abcd()
    {
        return {row("Ann", "Ash", "1 Road", "Oslo"), row("Bob", "Birch", "2 Road", "Rome"),
                row("Cat", "Kim", "3 Road", "Oslo"), row("Dan", "Dale", "4 Road", "Lima")};
    }

    TempDir dir;
    QString file;
    QStringList notices;
};

TEST_F(OtherCopyTest, ValuesReadAheadAreDroppedWhenTheOtherCopyChangedTheFile)
{
    auto rs = openBook(abcd());
    // Reading the first entry reads the whole page ahead, the second entry included.
    EXPECT_EQ(rs->Fields(kCity), QStringLiteral("Oslo"));
    sqlOn(file, "UPDATE Addresses SET City = 'Paris' WHERE FirstName = 'Bob'");
    letTimePass();
    rs->MoveNext();
    // "Rome" here would mean that the value came from the page read before the update.
    EXPECT_EQ(rs->Fields(kCity), QStringLiteral("Paris"));
}

TEST_F(OtherCopyTest, EntriesTheOtherCopyDeletedAreSkippedBothWaysAndLeaveTheSet)
{
    const struct {
        const char *name;
        const char *deleted; // first names, for the SQL below
        QStringList left;
    } cases[] = {
        {"one in the middle", "'Cat'", {"Ann", "Bob", "Dan"}}, {"the first", "'Ann'", {"Bob", "Cat", "Dan"}},
        {"the last", "'Dan'", {"Ann", "Bob", "Cat"}},          {"two side by side", "'Bob', 'Cat'", {"Ann", "Dan"}},
        {"all but one", "'Ann', 'Bob', 'Dan'", {"Cat"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = openBook(abcd());
        // This read happens before the deletion, so the entries about to go have already been read
        // ahead, and the cursor stands on Ann, whom some of the cases delete.
        EXPECT_EQ(firstName(*rs), QStringLiteral("Ann"));
        sqlOn(file, QStringLiteral("DELETE FROM Addresses WHERE FirstName IN (%1)")
                        .arg(QLatin1String(c.deleted))
                        .toUtf8()
                        .constData());
        letTimePass();
        QStringList forward, backward;
        ASSERT_NO_FATAL_FAILURE(walkBothWays(*rs, 4, forward, backward));
        EXPECT_EQ(forward, c.left);
        EXPECT_EQ(backward, c.left);
        // Checked after the walks: passing over a deleted entry must also take it out of the
        // count, not merely hide it.
        EXPECT_EQ(rs->entryCount(), static_cast<std::size_t>(c.left.size()));
        // The recordset is closed before its file is removed, so the next case builds its book on
        // a free name.
        rs.reset();
        QFile::remove(file);
    }
}

TEST_F(OtherCopyTest, AnEmptiedBookSaysItHasNoEntries)
{
    auto rs = openBook(abcd());
    sqlOn(file, "DELETE FROM Addresses");
    letTimePass();
    EXPECT_THROW(rs->MoveFirst(), Failure);
    EXPECT_TRUE(rs->isEmpty());
    // With no entries both ends hold at once; -1 is the true value here and 0 the false one.
    EXPECT_EQ(rs->EOF_(), -1);
    EXPECT_EQ(rs->BOF(), -1);
}

TEST_F(OtherCopyTest, DeletionsAcrossPagesAreSkippedInOrder)
{
    // Each first name is the entry's number and equals its ID, which lets the SQL condition and
    // the loop below pick the same entries.
    std::vector<Row> rows;
    for (int i = 1; i <= 1300; ++i)
        rows.push_back(row(QByteArray::number(i).constData()));
    auto rs = openBook(rows);
    // Every third entry, and whole pages of them from the middle on.
    sqlOn(file, "DELETE FROM Addresses WHERE ID % 3 = 0 OR ID BETWEEN 500 AND 1100");
    QStringList left;
    // What stays is 1, 2, 4, 5 and so on to 499, then 1102 onwards, since 1101 divides by 3: 333
    // entries before the gap and 133 after it, 466 in all.
    for (int i = 1; i <= 1300; ++i) {
        if (i % 3 != 0 && (i < 500 || i > 1100))
            left << QString::number(i);
    }
    letTimePass();
    // A walk that starts in the middle, as the cursor stood when the entries went.
    for (int i = 0; i < 300; ++i)
        rs->MoveNext();
    QStringList forward, backward;
    ASSERT_NO_FATAL_FAILURE(walkBothWays(*rs, 1300, forward, backward));
    EXPECT_EQ(forward, left);
    EXPECT_EQ(backward, left);
    EXPECT_EQ(rs->entryCount(), static_cast<std::size_t>(left.size()));
}

TEST_F(OtherCopyTest, TheSearchNeitherCountsNorOffersADeletedEntry)
{
    auto rs = openBook(abcd());
    sqlOn(file, "DELETE FROM Addresses WHERE FirstName = 'Cat'");
    letTimePass();
    ScriptedMessageBox messages;
    // Yes answers the offer to see the results, No answers whether the entry shown is the one
    // looked for.
    messages.script({MessageBox::Answer::Yes, MessageBox::Answer::No});
    class NoLines final : public StatusLines {
    public:
        void clear() override {}
        void printLine(const QString &) override {}
    } status;
    // The last member reads a field of whichever entry is current when the search asks, with Null
    // given as empty text. The captions start empty and are filled in below.
    SearchRequest request{QStringLiteral("City"), QStringLiteral("oslo"), {}, [&](std::size_t i) {
                              return rs->Fields(QLatin1String(kEntryFields[i].dataField)).value_or(QString());
                          }};
    for (std::size_t i = 0; i < kFieldCount; ++i)
        request.captions[i] = QLatin1String(kEntryFields[i].caption);
    ASSERT_NO_THROW(searchRecords(*rs, messages, status, request));
    // An ASSERT, since the next lines index the first two boxes.
    ASSERT_GE(messages.shown.size(), 2);
    EXPECT_EQ(messages.shown[0].prompt, QStringLiteral("There are 1 Results.  Do you want to see them?"));
    EXPECT_EQ(messages.shown[1].prompt, QStringLiteral("Account:  Ann Ash.  Is this what you are looking for?"));
    for (const ShownBox &box : messages.shown)
        EXPECT_FALSE(box.prompt.contains(QLatin1String("Cat"))) << box.prompt.toStdString();
}

TEST_F(OtherCopyTest, AnEditedEntryTheOtherCopyDeletedIsStoredAsANewEntryByEveryWayOfLeaving)
{
    using R = Recordset;
    // The ways of leaving are pointers to members of the base class, so one loop can run them all
    // on the same prepared edit.
    const std::pair<const char *, void (R::*)()> leavings[] = {
        {"Done (storePending)", &R::storePending},
        {"Add", &R::AddNew},
        {"MoveNext", &R::MoveNext},
        {"MoveFirst", &R::MoveFirst},
        {"MovePrevious", &R::MovePrevious},
        {"close", &R::close},
    };
    for (const auto &[name, leave] : leavings) {
        SCOPED_TRACE(name);
        // notices belongs to the fixture and outlives each recordset, so messages of the previous
        // case would spoil the count of one.
        notices.clear();
        auto rs = openBook(abcd());
        rs->MoveLast();
        rs->Edit();
        rs->setPendingText(1, QStringLiteral("Typed"));
        // No time is let pass after this deletion: the store itself has to find the entry gone,
        // however fresh the values read earlier are.
        sqlOn(file, "DELETE FROM Addresses WHERE FirstName = 'Dan'");
        ASSERT_NO_THROW(((*rs).*leave)());
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0].contains(QLatin1String("deleted"))) << notices[0].toStdString();
        EXPECT_TRUE(notices[0].contains(QLatin1String("new entry at the end"))) << notices[0].toStdString();
        rs.reset();
        const auto rows = readBook(file);
        // Three entries left plus the one stored again. For "Add" this also shows that the blank
        // entry just begun is not stored when the recordset goes.
        ASSERT_EQ(rows.size(), 4u);
        // The new entry is whole: the typed last name together with the fields that were not
        // touched, although the row they came from no longer exists.
        EXPECT_EQ(rows[3], row("Dan", "Typed", "4 Road", "Lima"));
        QFile::remove(file);
    }
}

TEST_F(OtherCopyTest, TheReaddedEntryIsCurrentAndInTheSetOnce)
{
    auto rs = openBook(abcd());
    rs->MoveNext(); // Bob
    rs->Edit();
    rs->setPendingText(3, QStringLiteral("Bern"));
    sqlOn(file, "DELETE FROM Addresses WHERE FirstName = 'Bob'");
    rs->storePending();
    EXPECT_EQ(firstName(*rs), QStringLiteral("Bob"));
    EXPECT_EQ(rs->Fields(kCity), QStringLiteral("Bern"));
    QStringList forward, backward;
    ASSERT_NO_FATAL_FAILURE(walkBothWays(*rs, 4, forward, backward));
    // Bob moves from second place to the end because he is stored as a new entry; a second Bob in
    // the old place would mean the deleted key was still in the set.
    EXPECT_EQ(forward, QStringList({"Ann", "Cat", "Dan", "Bob"}));
}

TEST_F(OtherCopyTest, WithoutANoticeTheMessageIsAFailureAfterTheStore)
{
    file = dir.path(QStringLiteral("Addresses.mdb"));
    makeBook(file, abcd());
    // Opened directly, because openBook would set a notice handler.
    auto rs = SqliteRecordset::open(file);
    rs->Edit();
    rs->setPendingText(0, QStringLiteral("Anna"));
    sqlOn(file, "DELETE FROM Addresses WHERE FirstName = 'Ann'");
    // The exception does not mean that nothing was stored: the edit is over and the entry is in
    // the file, as the next two checks show.
    EXPECT_THROW(rs->storePending(), Failure);
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::None);
    EXPECT_EQ(readBook(file).back(), row("Anna", "Ash", "1 Road", "Oslo"));
}

TEST_F(OtherCopyTest, ASameFieldChangeIsRefusedShowingTheStoredValueAndDoneAgainStoresOverIt)
{
    const struct {
        const char *name;
        const char *otherCopy;
        // Null and the empty text are worded differently, so the user can tell a missing value
        // from an empty one.
        const char *shown; // what the message quotes of the stored value
    } cases[] = {
        {"a new text", "UPDATE Addresses SET City = 'Bergen' WHERE ID = 1", "City now holds \"Bergen\""},
        {"Null", "UPDATE Addresses SET City = NULL WHERE ID = 1", "City now holds no value"},
        {"the empty text", "UPDATE Addresses SET City = '' WHERE ID = 1", "City now holds \"\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = openBook(abcd());
        rs->Edit();
        rs->setPendingText(3, QStringLiteral("Typed"));
        sqlOn(file, c.otherCopy);
        try {
            rs->storePending();
            ADD_FAILURE() << "stored over the other copy's change";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(QLatin1String(c.shown))) << failure.message().toStdString();
        }
        // A refusal keeps the edit open with the typed text, and the file keeps the other copy's
        // value, so nothing is lost on either side.
        EXPECT_EQ(rs->editMode(), Recordset::EditMode::Editing);
        EXPECT_EQ(rs->Fields(kCity), QStringLiteral("Typed"));
        EXPECT_NE(readBook(file)[0][3], QStringLiteral("Typed"));
        // Done again: the user has seen the stored value and keeps the typed one.
        ASSERT_NO_THROW(rs->storePending());
        // The second store goes through because the stored value has not changed again since the
        // refusal.
        EXPECT_EQ(readBook(file)[0][3], QStringLiteral("Typed"));
        rs.reset();
        QFile::remove(file);
    }
}

TEST_F(OtherCopyTest, ChangesToDifferentFieldsAreBothKept)
{
    auto rs = openBook(abcd());
    rs->Edit();
    rs->setPendingText(3, QStringLiteral("Typed"));
    sqlOn(file, "UPDATE Addresses SET LastName = 'Other' WHERE ID = 1");
    ASSERT_NO_THROW(rs->storePending());
    // Writing back the whole entry as it was read would have put "Ash" over "Other"; the store
    // must touch just the field that was typed.
    EXPECT_EQ(readBook(file)[0], row("Ann", "Other", "1 Road", "Typed"));
    EXPECT_TRUE(notices.isEmpty());
}

} // namespace
