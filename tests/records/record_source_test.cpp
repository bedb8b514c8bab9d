// The record source's behaviour on every kind of book: each test runs on an SQLite file and on a
// database of the run's PostgreSQL server. Cursor moves and flags, store on leave, deletes, Null
// against the empty text, and another copy of the program on the same book: a plain connection
// of its own, so what it does reaches the record source only through the book.
#include "app/record_search.h"
#include "base/failure.h"
#include "records/book_name.h"
#include "records/record_failures.h"
#include "records/search_case.h"
#include "tests/support/book_kinds.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/search_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// Drives a record source through moves, edits, additions and deletions, and checks both what the
// cursor shows and what book->rows() then finds stored. A test fills a fresh book, opens it, and
// may let book->change act as the other copy, with the same change written once for SQLite and
// once for PostgreSQL. Where the next step must already know of that change, book->settle comes
// between the two. Typed text stays pending until a move, storePending, addNew or close leaves the
// entry, so a check of the stored rows comes after one of these.
const QString kFirst = QStringLiteral("FirstName");
const QString kCity = QStringLiteral("City");

// The hasCurrent() test comes first because fieldValue() throws when the cursor is on no entry.
// The two markers let one string comparison tell no entry, a Null first name and the empty text
// apart.
QString firstName(const Recordset &rs)
{
    if (!rs.hasCurrent())
        return QStringLiteral("<none>");
    return rs.fieldValue(kFirst).value_or(QStringLiteral("<null>"));
}

std::vector<Row> abc()
{
    return {row("Ann"), row("Bob"), row("Cy")};
}

// The order of the values is FirstName, LastName, Address, City, StateOrProvince, the same as the
// index given to setPendingText, so 3 is City. Ann and Cat share Oslo, which the search tests
// count on, and a fresh book numbers the entries 1 to 4, which the SQL with ID = 1 or ID = 2
// relies on.
std::vector<Row> abcd()
{
    return {row("Ann", "Ash", "1 Road", "Oslo"), row("Bob", "Birch", "2 Road", "Rome"),
            row("Cat", "Kim", "3 Road", "Oslo"), row("Dan", "Dale", "4 Road", "Lima")};
}

// First names from moveFirst to the end, then from moveLast back to the start; each walk takes at
// most one step more than the book had entries.
void walkBothWays(Recordset &rs, std::size_t entries, QStringList &forward, QStringList &backward)
{
    // A failed ASSERT returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE. There must be at least one entry left, since moveFirst() throws on
    // an empty book.
    ASSERT_NO_THROW(rs.moveFirst());
    for (std::size_t step = 0; !rs.atEnd(); ++step) {
        // The limit is an upper bound and not the expected length: callers pass the count from
        // before the deletions, such as 4 when Ann and Dan are left. What the walk found is
        // compared by the caller.
        ASSERT_LE(step, entries) << "the walk does not reach the end";
        forward << firstName(rs);
        ASSERT_NO_THROW(rs.moveNext());
    }
    ASSERT_NO_THROW(rs.moveLast());
    for (std::size_t step = 0; !rs.beforeStart(); ++step) {
        ASSERT_LE(step, entries) << "the walk does not reach the start";
        // Prepending turns the backward walk into book order, so a caller can hold both lists
        // against the same expected one.
        backward.prepend(firstName(rs));
        ASSERT_NO_THROW(rs.movePrevious());
    }
}

// Adds a record of the notices a book gives. A book opened with plain openBook has no notice
// handler, and what would have been a notice then comes out of the store as a Failure.
class RecordSource : public BookKindTest {
protected:
    // The book opened with its notices kept, as the data control shows them.
    std::unique_ptr<Recordset> openNoticed(const std::vector<Row> &rows)
    {
        auto rs = openBook(rows);
        // The handler holds a pointer to the fixture, so the record source must not outlive the
        // test; the tests keep it in a local variable.
        rs->setNotice([this](const RecordNotice &notice) { notices.push_back(notice); });
        return rs;
    }

    // Notices gather in the order given, over every book opened with openNoticed in one test. A
    // test that counts them in a loop has to clear the list at the start of each round.
    std::vector<RecordNotice> notices;
};

struct MoveCase {
    const char *name;
    // Applied in order to a book that has just been opened; an empty list checks the position
    // right after opening.
    std::vector<void (Recordset::*)()> moves;
    const char *current; // first name, or "<none>"
    bool atEnd;
    bool beforeStart;
};

// The places before the first and past the last entry are real positions one step away from an
// entry. From Cy, moveNext sets atEnd with no current entry, and movePrevious then comes back to
// Cy, not to Bob. Both flags are compared in every case, so a flag left set after coming back
// fails too.
TEST_P(RecordSource, MoveSequencesGiveThePositionAndExactFlags)
{
    using R = Recordset;
    const MoveCase cases[] = {
        {"open: first entry", {}, "Ann", false, false},
        {"MoveLast", {&R::moveLast}, "Cy", false, false},
        {"MoveNext from last passes the end", {&R::moveLast, &R::moveNext}, "<none>", true, false},
        {"MovePrevious from past the end", {&R::moveLast, &R::moveNext, &R::movePrevious}, "Cy", false, false},
        {"MovePrevious from first goes before it", {&R::movePrevious}, "<none>", false, true},
        {"MoveNext from before the first", {&R::movePrevious, &R::moveNext}, "Ann", false, false},
        {"walk", {&R::moveNext, &R::moveNext}, "Cy", false, false},
        {"MoveFirst after a walk", {&R::moveNext, &R::moveNext, &R::moveFirst}, "Ann", false, false},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case fills and opens the book anew, so it starts on Ann whatever the case before it
        // did.
        auto rs = openBook(abc());
        for (auto move : c.moves)
            ((*rs).*move)();
        EXPECT_EQ(firstName(*rs), QString::fromUtf8(c.current));
        EXPECT_EQ(rs->atEnd(), c.atEnd);
        EXPECT_EQ(rs->beforeStart(), c.beforeStart);
    }
}

TEST_P(RecordSource, EmptyBookHasBothFlagsAndRefusesFirstAndLast)
{
    auto rs = openBook({});
    EXPECT_TRUE(rs->atEnd());
    EXPECT_TRUE(rs->beforeStart());
    EXPECT_THROW(rs->moveFirst(), Failure);
    EXPECT_THROW(rs->moveLast(), Failure);
    // The empty book is an exception: beforeStart() is already true and this step still passes,
    // while the same step from before the first of three entries throws in the next test.
    EXPECT_NO_THROW(rs->movePrevious());
    EXPECT_THROW(rs->edit(), Failure);
    EXPECT_THROW(rs->deleteCurrent(), Failure);
    EXPECT_THROW(rs->fieldValue(kFirst), Failure);
}

// Going one place beyond either end is allowed and the second step is refused. The moveLast after
// the first refusal shows that a refused move leaves the cursor usable.
TEST_P(RecordSource, MovesPastEitherEndAndUnknownFieldsFail)
{
    auto rs = openBook(abc());
    rs->movePrevious();
    EXPECT_THROW(rs->movePrevious(), Failure);
    rs->moveLast();
    rs->moveNext();
    EXPECT_THROW(rs->moveNext(), Failure);
    EXPECT_THROW(rs->fieldValue(kFirst), Failure);
    // Puts the cursor back on an entry, so that the failure below comes from the unknown field
    // name and not from the lack of a current entry.
    rs->moveFirst();
    EXPECT_THROW(rs->fieldValue(QStringLiteral("Phone")), Failure);
}

TEST_P(RecordSource, NewEntryIsStoredByEveryKindOfMoveAndAppendedAtTheEnd)
{
    using R = Recordset;
    // Every way of leaving takes the same path: store the pending entry, return to EditMode::None,
    // then move. storePending is in the list as the way that stores without a move.
    const std::pair<const char *, void (R::*)()> moves[] = {{"MoveFirst", &R::moveFirst},
                                                            {"MoveLast", &R::moveLast},
                                                            {"MoveNext", &R::moveNext},
                                                            {"MovePrevious", &R::movePrevious},
                                                            {"storePending", &R::storePending}};
    for (const auto &[name, move] : moves) {
        SCOPED_TRACE(name);
        {
            // The inner block ends the record source before the rows are read, so the check sees
            // what was stored and nothing still held in it.
            auto rs = openBook(abc());
            rs->addNew();
            EXPECT_EQ(rs->editMode(), Recordset::EditMode::Adding);
            rs->setPendingText(0, QStringLiteral("Dee"));
            rs->setPendingText(3, QStringLiteral("Oslo"));
            ((*rs).*move)();
            EXPECT_EQ(rs->editMode(), Recordset::EditMode::None);
            // The moves leave the cursor in different places, so the test goes to the last entry
            // before it looks for Dee. Finding her there also shows that a new entry joins at the
            // end, whichever move stored it.
            rs->moveLast();
            EXPECT_EQ(firstName(*rs), QStringLiteral("Dee"));
        }
        const auto rows = book->rows();
        ASSERT_EQ(rows.size(), 4u);
        // Boxes left empty in a new entry store the empty text, not Null.
        EXPECT_EQ(rows[3], row("Dee", "", "", "Oslo", ""));
    }
}

TEST_P(RecordSource, EditStoresOnlyTheTypedFieldsOnLeaving)
{
    {
        // LastName and City both start as Null and only City is typed, so the test can tell a
        // store of the typed field from a store of the whole entry, which could turn the Null in
        // LastName into the empty text.
        auto rs = openBook({row("Ann", "<null>", "1 Road", "<null>"), row("Bob")});
        rs->edit();
        rs->setPendingText(3, QStringLiteral("Bergen"));
        // While the entry is being edited, fieldValue() gives the pending text. The same check
        // after moving to Bob and back reads the stored value.
        EXPECT_EQ(rs->fieldValue(kCity), QStringLiteral("Bergen"));
        rs->moveNext();
        rs->movePrevious();
        EXPECT_EQ(rs->fieldValue(kCity), QStringLiteral("Bergen"));
    }
    // The untouched Null stays Null.
    EXPECT_EQ(book->rows()[0], row("Ann", "<null>", "1 Road", "Bergen", ""));
}

TEST_P(RecordSource, UntouchedNewEntryIsDroppedAndTheCursorReturns)
{
    {
        auto rs = openBook(abc());
        rs->moveNext();
        rs->addNew();
        // Before anything is typed, the fields of a new entry read as Null, although those left
        // empty are stored as the empty text once another field has been typed.
        EXPECT_EQ(rs->fieldValue(kFirst), std::nullopt);
        // The untouched entry is dropped before the step, and the step counts from Bob, where the
        // cursor was when addNew was called. That gives Cy; counting from the place of the new
        // entry would pass the end.
        rs->moveNext();
        EXPECT_EQ(firstName(*rs), QStringLiteral("Cy"));
    }
    EXPECT_EQ(book->rows().size(), 3u);
}

TEST_P(RecordSource, AddNewWhilePendingStoresThePendingEntryFirst)
{
    {
        auto rs = openBook(abc());
        rs->addNew();
        rs->setPendingText(0, QStringLiteral("Dee"));
        // Leaves the pending entry like a move does: Dee is stored as the fourth entry before the
        // second new one begins. The moveLast below then stores Eve as the fifth and lands on her.
        rs->addNew();
        rs->setPendingText(0, QStringLiteral("Eve"));
        rs->moveLast();
        EXPECT_EQ(firstName(*rs), QStringLiteral("Eve"));
    }
    const auto rows = book->rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3][0], QStringLiteral("Dee"));
    EXPECT_EQ(rows[4][0], QStringLiteral("Eve"));
}

TEST_P(RecordSource, EditTwiceKeepsWhatWasTyped)
{
    auto rs = openBook(abc());
    rs->edit();
    rs->setPendingText(0, QStringLiteral("Anne"));
    // edit() on an entry already being edited must keep the pending text; reading the entry afresh
    // here would bring back Ann.
    rs->edit();
    EXPECT_EQ(rs->fieldValue(kFirst), QStringLiteral("Anne"));
}

TEST_P(RecordSource, DeleteInTheMiddleAtTheEndAndOfTheOnlyEntry)
{
    {
        auto rs = openBook(abc());
        rs->moveNext();
        // After a delete the cursor stays on the vacated place with no current entry, and the next
        // move goes on from there. With Bob gone from between Ann and Cy, moveNext gives Cy; with
        // Cy gone as well, moveNext passes the end and movePrevious gives Ann.
        rs->deleteCurrent();
        EXPECT_FALSE(rs->hasCurrent());
        EXPECT_THROW(rs->fieldValue(kFirst), Failure);
        rs->moveNext();
        EXPECT_EQ(firstName(*rs), QStringLiteral("Cy"));
        rs->deleteCurrent();
        rs->moveNext();
        EXPECT_TRUE(rs->atEnd());
        rs->movePrevious();
        EXPECT_EQ(firstName(*rs), QStringLiteral("Ann"));
        rs->deleteCurrent();
        // Once the only entry is deleted, the next move must leave the cursor as in a book opened
        // empty: both flags set, and movePrevious still accepted.
        rs->moveNext();
        EXPECT_TRUE(rs->atEnd());
        EXPECT_TRUE(rs->beforeStart());
        EXPECT_NO_THROW(rs->movePrevious());
    }
    EXPECT_TRUE(book->rows().empty());
}

TEST_P(RecordSource, DeleteWhileAddingDropsOnlyTheNewEntry)
{
    {
        auto rs = openBook(abc());
        rs->addNew();
        rs->setPendingText(0, QStringLiteral("Dee"));
        // Cancels the pending entry without touching the stored ones. The cursor stays at the
        // place the new entry had after Cy and does not return to Ann, where addNew was called: a
        // step on passes the end and a step back finds Cy.
        rs->deleteCurrent();
        rs->moveNext();
        EXPECT_TRUE(rs->atEnd());
        rs->movePrevious();
        EXPECT_EQ(firstName(*rs), QStringLiteral("Cy"));
    }
    EXPECT_EQ(book->rows().size(), 3u);
}

TEST_P(RecordSource, NullAndTheEmptyTextStayApartAndTextComesBackExactly)
{
    // Holds both kinds of quotes, a backslash, a percent sign, parameter marks in two styles and
    // an SQL statement. It comes back unchanged only when it reaches the database as a value;
    // pasted into the SQL text, it would end the literal at its first quote.
    const char *tricky = "O'Hara \"Q\" 100% \\ ; $1 ?1 DROP TABLE Addresses; --";
    const QString state = QStringLiteral("StateOrProvince");
    {
        // A leading U+FEFF is part of the value, not a byte order mark to drop.
        auto rs = openBook({row("<null>", "", "Zoë 北海道 🙂", "\xEF\xBB\xBFOslo", "\xEF\xBB\xBF")});
        // Null is the optional without a value, and the empty text is an optional holding an empty
        // string. QString alone could not carry the difference, since a null QString compares
        // equal to an empty one.
        EXPECT_EQ(rs->fieldValue(kFirst), std::nullopt);
        EXPECT_EQ(rs->fieldValue(QStringLiteral("LastName")), QString(""));
        EXPECT_EQ(rs->fieldValue(QStringLiteral("Address")), QStringLiteral("Zoë 北海道 🙂"));
        EXPECT_EQ(rs->fieldValue(kCity), QStringLiteral("\uFEFFOslo"));
        EXPECT_EQ(rs->fieldValue(state), QStringLiteral("\uFEFF"));
        // The search compares the value as shown.
        EXPECT_TRUE(rs->fieldMatches(3, SearchKeyword(QStringLiteral("\uFEFFoslo"))));
        // The search ignores case but compares the whole value, so Oslo without the leading
        // character is no match although it is part of the text. In the same way, a field holding
        // just that character does not match an empty keyword.
        EXPECT_FALSE(rs->fieldMatches(3, SearchKeyword(QStringLiteral("Oslo"))));
        EXPECT_FALSE(rs->fieldMatches(4, SearchKeyword(QString())));
        rs->edit();
        rs->setPendingText(1, QString::fromUtf8(tricky));
        rs->setPendingText(3, QStringLiteral("\uFEFFRome")); // typed over a value that begins with it
        // With one entry in the book, moveLast lands on the same entry again, so it serves here as
        // the way to store the edit.
        ASSERT_NO_THROW(rs->moveLast());
    }
    // A second opening reads the values from the book, so nothing the first record source still
    // held can answer for them.
    auto again = book->open();
    EXPECT_EQ(again->fieldValue(QStringLiteral("LastName")), QString::fromUtf8(tricky));
    EXPECT_EQ(again->fieldValue(kFirst), std::nullopt);
    EXPECT_EQ(again->fieldValue(kCity), QStringLiteral("\uFEFFRome"));
    EXPECT_EQ(again->fieldValue(state), QStringLiteral("\uFEFF"));
    EXPECT_EQ(book->rows(),
              std::vector<Row>{row("<null>", tricky, "Zoë 北海道 🙂", "\xEF\xBB\xBFRome", "\xEF\xBB\xBF")});
}

TEST_P(RecordSource, CloseStoresATypedEntryAndDropsAnUntouchedOne)
{
    {
        auto rs = openBook(abc());
        rs->addNew();
        rs->setPendingText(0, QStringLiteral("Dee"));
        // close() counts as leaving the entry, so Dee is stored as the fourth. The second half
        // adds an entry with nothing typed, and closing leaves the count at 4.
        rs->close();
        EXPECT_THROW(rs->moveFirst(), Failure);
    }
    EXPECT_EQ(book->rows().size(), 4u);
    auto rs = book->open();
    rs->addNew();
    rs->close();
    EXPECT_EQ(book->rows().size(), 4u);
}

TEST_P(RecordSource, OtherTablesAndExtraColumnsStillOpen)
{
    book->fill(abc());
    // The change is made before the book is opened, so opening itself has to accept a table it has
    // no use for and a further column in Addresses.
    book->change("CREATE TABLE Notes (Body TEXT); ALTER TABLE Addresses ADD COLUMN Phone TEXT;",
                 R"(CREATE TABLE "Notes" ("Body" text); ALTER TABLE "Addresses" ADD COLUMN "Phone" text)");
    auto rs = book->open();
    EXPECT_EQ(firstName(*rs), QStringLiteral("Ann"));
}

TEST_P(RecordSource, TheCurrentIdIsTheStoredOneAndOnlyAnEntryHasOne)
{
    auto rs = openNoticed(abcd());
    // IDs 1 to 4; the second goes, so the IDs left are not their places.
    rs->moveNext();
    EXPECT_EQ(rs->currentId(), 2);
    rs->deleteCurrent();
    EXPECT_THROW(rs->currentId(), Failure); // on the place of the deleted entry
    std::vector<std::int64_t> ids;
    // The size limit ends the loop after five IDs, so a cursor that never reaches the end gives a
    // wrong list instead of a test that hangs.
    for (rs->moveFirst(); !rs->atEnd() && ids.size() <= 4; rs->moveNext())
        ids.push_back(rs->currentId());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 3, 4}));
    EXPECT_THROW(rs->currentId(), Failure); // past the last entry

    rs->moveLast();
    rs->edit();
    rs->setPendingText(0, QStringLiteral("Dora"));
    // An edit keeps the ID of its entry. A new entry has none until it is stored, so the same call
    // throws after the addNew below.
    EXPECT_EQ(rs->currentId(), 4);
    rs->addNew(); // stores the edit
    EXPECT_THROW(rs->currentId(), Failure);
    rs->setPendingText(0, QStringLiteral("Eve"));
    rs->moveFirst(); // stores the new entry at the end
    rs->moveLast();
    EXPECT_EQ(firstName(*rs), QStringLiteral("Eve"));
    // Asks for a larger ID than those handed out so far and not for exactly 5, so the test does
    // not depend on how a database numbers its rows.
    EXPECT_GT(rs->currentId(), 4);
}

TEST_P(RecordSource, WalkAcrossPagesReadsEveryEntryInOrder)
{
    // More entries than a page holds on either kind.
    constexpr int kEntries = 9000;
    std::vector<Row> rows;
    rows.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i)
        rows.push_back(row(QByteArray::number(i).constData()));
    auto rs = openBook(rows);
    // At most one step past the last entry, so a cursor that never reaches the end fails at once.
    int expected = 0;
    for (rs->moveFirst(); !rs->atEnd(); rs->moveNext()) {
        ASSERT_LT(expected, kEntries) << "the walk went past the last entry without reaching the end";
        // googletest evaluates the arguments once, so the count may be raised inside the macro.
        // Each first name is the entry's place counted from 0, so a skipped, repeated or misplaced
        // entry fails where it occurs.
        ASSERT_EQ(firstName(*rs), QString::number(expected++));
    }
    // Catches a walk that ends too early, which the checks inside the loop would let through.
    EXPECT_EQ(expected, kEntries);
    rs->moveLast();
    // The step runs after each comparison, also after entry 0, so the last one goes from the first
    // entry to the place before it, which is allowed.
    for (int i = kEntries - 1; i >= 0; --i, rs->movePrevious())
        ASSERT_EQ(firstName(*rs), QString::number(i));
}

TEST_P(RecordSource, WalksReadingOneFieldOrWholeEntriesGiveTheStoredValuesAfterAnotherCopysChanges)
{
    // Every value tells its entry and field apart; every seventh Address is Null.
    constexpr int kEntries = 1200;
    // Gives the value that belongs to entry i and field f, such as City-400 for field 3 of entry
    // 400. It both fills the book and says what to expect, so a value taken from the wrong entry
    // or field cannot pass for the right one. Address is Null for 0, 7, 14 and so on.
    auto stored = [](int i, std::size_t f) -> FieldValue {
        if (f == 2 && i % 7 == 0)
            return std::nullopt;
        return QStringLiteral("%1-%2").arg(QLatin1String(kEntryFields[f].dataField)).arg(i);
    };
    std::vector<Row> rows;
    for (int i = 0; i < kEntries; ++i) {
        Row r;
        for (std::size_t f = 0; f < kFieldCount; ++f)
            r[f] = stored(i, f);
        rows.push_back(r);
    }
    // Halfway through the first page the other copy changes two fields of a later entry and
    // deletes two more, one of them on a later page.
    constexpr int kChangedAt = 300;
    constexpr int kChanged = 400;
    const std::set<int> deleted{450, 900};
    using Reads = std::vector<std::size_t>;
    // Each case is a pattern of reads, and the values must be the same whichever fields are asked
    // for and in whatever order. The two cases that switch at entry 700 do so after the other
    // copy's change at 300, and between the two deleted entries 450 and 900, so both ways of
    // reading meet a deletion.
    const struct {
        const char *name;
        std::function<Reads(int)> reads; // the fields read of entry i, in that order
    } cases[] = {
        {"whole entries",
         [](int) {
             return Reads{0, 1, 2, 3, 4};
         }},
        {"one field, then the four others",
         [](int) {
             return Reads{3, 0, 1, 2, 4};
         }},
        {"one field only", [](int) { return Reads{3}; }},
        {"the last field, then the first",
         [](int) {
             return Reads{4, 0};
         }},
        {"whole entries, then one field",
         [](int i) {
             return i < 700 ? Reads{0, 1, 2, 3, 4} : Reads{3};
         }},
        {"one field, then whole entries",
         [](int i) {
             return i < 700 ? Reads{3} : Reads{0, 1, 2, 3, 4};
         }},
        {"a field changing from entry to entry",
         [](int i) { return Reads{static_cast<std::size_t>(i) % kFieldCount}; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = openNoticed(rows);
        int expected = 0;
        ASSERT_NO_THROW(rs->moveFirst());
        for (int step = 0; !rs->atEnd(); ++step) {
            ASSERT_LE(step, kEntries) << "the walk does not reach the end";
            // Keeps the expected number in step with a cursor that passes over the deleted
            // entries: after 449 the count becomes 450, which is gone, so the next entry must be
            // 451.
            while (deleted.count(expected) != 0)
                ++expected;
            ASSERT_LT(expected, kEntries) << "the walk went past the last entry";
            for (const std::size_t f : c.reads(expected)) {
                FieldValue want = stored(expected, f);
                // Entry 400 is reached after the change made at 300, so its LastName and City must
                // be the new texts. The old ones here would mean that values read before the
                // change were still in use.
                if (expected == kChanged && (f == 1 || f == 3))
                    want = QStringLiteral("changed %1").arg(f);
                ASSERT_EQ(rs->fieldValue(QLatin1String(kEntryFields[f].dataField)), want)
                    << "entry " << expected << ", field " << kEntryFields[f].dataField;
            }
            // The change comes after the fields of entry 300 have been compared and before the
            // move to 301, so the cursor stands on an entry that stays while later ones change or
            // go.
            if (expected == kChangedAt) {
                book->change("UPDATE Addresses SET LastName = 'changed 1', City = 'changed 3' "
                             "WHERE FirstName = 'FirstName-400'; "
                             "DELETE FROM Addresses WHERE FirstName IN ('FirstName-450', 'FirstName-900')",
                             R"(UPDATE "Addresses" SET "LastName" = 'changed 1', "City" = 'changed 3' )"
                             R"(WHERE "FirstName" = 'FirstName-400'; )"
                             R"(DELETE FROM "Addresses" WHERE "FirstName" IN ('FirstName-450', 'FirstName-900'))");
                ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
            }
            ++expected;
            ASSERT_NO_THROW(rs->moveNext());
        }
        // The last entry, 1199, is not among the deleted, so a full walk ends with the count at
        // 1200. The set itself must have shrunk to 1198.
        EXPECT_EQ(expected, kEntries);
        EXPECT_EQ(book->entryCount(*rs), static_cast<std::size_t>(kEntries) - deleted.size());
    }
}

TEST_P(RecordSource, TwoCopiesOnOneBookBothStore)
{
    auto one = openBook(abc());
    auto two = book->open();
    one->addNew();
    one->setPendingText(0, QStringLiteral("One"));
    two->addNew();
    two->setPendingText(0, QStringLiteral("Two"));
    // Both copies hold a new entry at the same time, and each moveLast stores its own: three
    // entries become five. Neither store may refuse or replace the other.
    one->moveLast();
    two->moveLast();
    two->moveFirst();
    two->edit();
    two->setPendingText(1, QStringLiteral("Smith"));
    two->moveNext();
    EXPECT_EQ(book->rows().size(), 5u);
    EXPECT_EQ(book->rows()[0][1], QStringLiteral("Smith"));
    // An entry deleted by the other copy is skipped from the next move on, without a failure.
    one->moveFirst();
    two->moveFirst();
    two->deleteCurrent();
    // A third opening confirms that Ann is gone from the book before the first copy, which opened
    // while she was there, is asked to move.
    auto three = book->open();
    EXPECT_EQ(firstName(*three), QStringLiteral("Bob"));
    ASSERT_NO_FATAL_FAILURE(book->settle(*one));
    ASSERT_NO_THROW(one->moveFirst());
    EXPECT_EQ(firstName(*one), QStringLiteral("Bob"));
}

TEST_P(RecordSource, ValuesReadAheadAreDroppedWhenTheOtherCopyChangedTheBook)
{
    auto rs = openNoticed(abcd());
    // Reading the first entry reads the whole page ahead, the second entry included.
    EXPECT_EQ(rs->fieldValue(kCity), QStringLiteral("Oslo"));
    book->change("UPDATE Addresses SET City = 'Paris' WHERE FirstName = 'Bob'",
                 R"(UPDATE "Addresses" SET "City" = 'Paris' WHERE "FirstName" = 'Bob')");
    ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
    // Bob's City was Rome when the page was read ahead, so Rome here would mean the old page was
    // still in use after the change.
    rs->moveNext();
    EXPECT_EQ(rs->fieldValue(kCity), QStringLiteral("Paris"));
}

TEST_P(RecordSource, EntriesTheOtherCopyDeletedAreSkippedBothWaysAndLeaveTheSet)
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
        auto rs = openNoticed(abcd());
        // Reading Ann also reads the page ahead, so the deletion below hits entries whose values
        // the record source already holds.
        EXPECT_EQ(firstName(*rs), QStringLiteral("Ann"));
        const QByteArray names(c.deleted);
        // The joined text is a temporary that lives until the call returns, long enough for the
        // pointer taken from it.
        book->change(("DELETE FROM Addresses WHERE FirstName IN (" + names + ")").constData(),
                     ("DELETE FROM \"Addresses\" WHERE \"FirstName\" IN (" + names + ")").constData());
        ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
        QStringList forward, backward;
        ASSERT_NO_FATAL_FAILURE(walkBothWays(*rs, 4, forward, backward));
        EXPECT_EQ(forward, c.left);
        EXPECT_EQ(backward, c.left);
        EXPECT_EQ(book->entryCount(*rs), static_cast<std::size_t>(c.left.size()));
    }
}

// A step met by entries the other copy deleted, on either side of the cursor, lands on the
// entry beside the cursor's as the book holds it now, not on one the dropped entries shifted.
TEST_P(RecordSource, AStepOverEntriesTheOtherCopyDeletedLandsBesideTheCursor)
{
    const struct {
        const char *name;
        int stepsToStart; // MoveNext from the first entry
        const char *deleted;
        void (Recordset::*step)();
        const char *lands;
        QStringList left;
    } cases[] = {
        {"back from Dan over Bob and Cat", 3, "'Bob', 'Cat'", &Recordset::movePrevious, "Ann", {"Ann", "Dan", "Eve"}},
        {"on from Bob over Cat, Ann gone too", 1, "'Ann', 'Cat'", &Recordset::moveNext, "Dan", {"Bob", "Dan", "Eve"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = openNoticed({row("Ann"), row("Bob"), row("Cat"), row("Dan"), row("Eve")});
        for (int i = 0; i < c.stepsToStart; ++i)
            rs->moveNext();
        const QByteArray names(c.deleted);
        book->change(("DELETE FROM Addresses WHERE FirstName IN (" + names + ")").constData(),
                     ("DELETE FROM \"Addresses\" WHERE \"FirstName\" IN (" + names + ")").constData());
        ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
        ASSERT_NO_THROW(((*rs).*c.step)());
        EXPECT_EQ(firstName(*rs), QString::fromUtf8(c.lands));
        QStringList forward, backward;
        ASSERT_NO_FATAL_FAILURE(walkBothWays(*rs, 5, forward, backward));
        EXPECT_EQ(forward, c.left);
        EXPECT_EQ(backward, c.left);
    }
}

TEST_P(RecordSource, AnEmptiedBookSaysItHasNoEntries)
{
    auto rs = openNoticed(abcd());
    book->change("DELETE FROM Addresses", R"(DELETE FROM "Addresses")");
    ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
    // The set held four entries when it was opened, yet it must now behave like a book opened
    // empty: moveFirst is refused, and both flags are set although the cursor never walked to an
    // end.
    EXPECT_THROW(rs->moveFirst(), Failure);
    EXPECT_TRUE(rs->isEmpty());
    EXPECT_TRUE(rs->atEnd());
    EXPECT_TRUE(rs->beforeStart());
}

// A view that lists IDs its table does not hold would show as an empty book, or a shorter one:
// opening says so, naming the IDs, and changes nothing. A view that only leaves entries out is
// no such view.
TEST_P(RecordSource, AViewListingEntriesItsTableLacksIsRefusedNamingThem)
{
    const struct {
        const char *name;
        const char *sqliteView;
        const char *postgresView;
        // The text gives the number of missing IDs, the number listed, and at most three of the
        // IDs in these cases. Adding 100 to the IDs 1 to 4 lists 101 to 104, none of them in the
        // table, and the first three are named. Listing entry 2 once more as 1002 makes five
        // listed with one missing, which is named without "such as".
        const char *refusal; // after "...does not hold (", or nullptr: it opens
    } cases[] = {
        {"none of them is there",
         "SELECT ID + 100 AS ID, FirstName, LastName, Address, City, StateOrProvince FROM Addresses",
         R"(SELECT "ID" + 100 AS "ID", "FirstName", "LastName", "Address", "City", "StateOrProvince" FROM "Addresses")",
         "4 of the 4 it lists, such as IDs 101, 102 and 103)."},
        {"one of them is not",
         "SELECT * FROM (SELECT * FROM Addresses UNION ALL SELECT ID + 1000, FirstName, LastName, Address, City, "
         "StateOrProvince FROM Addresses WHERE ID = 2) ORDER BY ID",
         R"(SELECT * FROM (SELECT * FROM "Addresses" UNION ALL SELECT "ID" + 1000, "FirstName", "LastName", )"
         R"("Address", "City", "StateOrProvince" FROM "Addresses" WHERE "ID" = 2) AS v ORDER BY "ID")",
         "1 of the 5 it lists: ID 1002)."},
        {"it leaves some out", "SELECT * FROM Addresses WHERE City <> 'Oslo' ORDER BY ID",
         R"(SELECT * FROM "Addresses" WHERE "City" <> 'Oslo' ORDER BY "ID")", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        book->fill(abcd());
        // Filling the book creates the view, so it is dropped before its name can be used again.
        // Both statements go to the database in one call.
        const std::string sqlite =
            std::string(R"(DROP VIEW "Addresses Query"; CREATE VIEW "Addresses Query" AS )") + c.sqliteView;
        const std::string postgres =
            std::string(R"(DROP VIEW "Addresses Query"; CREATE VIEW "Addresses Query" AS )") + c.postgresView;
        book->change(sqlite.c_str(), postgres.c_str());
        // Taken after the view is replaced and before the opening, so the comparison at the end of
        // the round shows that a refused opening left the table alone.
        const std::vector<Row> before = book->rows();
        if (!c.refusal) {
            auto rs = book->open();
            QStringList forward;
            QStringList backward;
            ASSERT_NO_FATAL_FAILURE(walkBothWays(*rs, 4, forward, backward));
            EXPECT_EQ(forward, QStringList({"Bob", "Dan"}));
            continue;
        }
        try {
            book->open();
            ADD_FAILURE() << "opened";
        } catch (const ViewListsMissingEntries &failure) {
            EXPECT_EQ(failure.message(),
                      QStringLiteral("The address book \"%1\" was not opened: its view \"Addresses Query\" lists "
                                     "entries that its table Addresses does not hold (%2")
                          .arg(shownBookName(book->name()), QLatin1String(c.refusal)));
            EXPECT_EQ(failure.book(), shownBookName(book->name()));
        }
        EXPECT_EQ(book->rows(), before);
    }
}

TEST_P(RecordSource, DeletionsAcrossPagesAreSkippedInOrder)
{
    constexpr int kEntries = 9000;
    std::vector<Row> rows;
    rows.reserve(kEntries);
    // Counting from 1 makes the first name equal to the ID, so the SQL condition on ID and the
    // expected list below speak of the same numbers.
    for (int i = 1; i <= kEntries; ++i)
        rows.push_back(row(QByteArray::number(i).constData()));
    auto rs = openNoticed(rows);
    // Every third entry, and whole pages of them from the middle on.
    book->change("DELETE FROM Addresses WHERE ID % 3 = 0 OR ID BETWEEN 500 AND 8500",
                 R"(DELETE FROM "Addresses" WHERE "ID" % 3 = 0 OR "ID" BETWEEN 500 AND 8500)");
    QStringList left;
    for (int i = 1; i <= kEntries; ++i) {
        // The opposite of the SQL condition: 499 stays, 498 goes as a multiple of 3, 500 goes with
        // the range and 8501 stays. That leaves 333 entries below 500 and 333 above 8500, with a
        // gap of 8001 IDs between them that each walk has to cross in one step.
        if (i % 3 != 0 && (i < 500 || i > 8500))
            left << QString::number(i);
    }
    ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
    // A walk that starts in the middle of what is left.
    for (int i = 0; i < 300; ++i)
        rs->moveNext();
    QStringList forward, backward;
    ASSERT_NO_FATAL_FAILURE(walkBothWays(*rs, kEntries, forward, backward));
    EXPECT_EQ(forward, left);
    EXPECT_EQ(backward, left);
    EXPECT_EQ(book->entryCount(*rs), static_cast<std::size_t>(left.size()));
}

TEST_P(RecordSource, TheSearchNeitherCountsNorOffersADeletedEntry)
{
    auto rs = openNoticed(abcd());
    book->change("DELETE FROM Addresses WHERE FirstName = 'Cat'",
                 R"(DELETE FROM "Addresses" WHERE "FirstName" = 'Cat')");
    ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
    ScriptedMessageBox messages;
    // Yes answers the question whether to see the results, and No turns down Ann, so the search
    // goes on past her to where Cat would have been offered.
    messages.script({MessageBox::Answer::Yes, MessageBox::Answer::No});
    NoLines status;
    const SearchRequest request = searchRequest(*rs, QStringLiteral("City"), QStringLiteral("oslo"));
    ASSERT_NO_THROW(searchRecords(*rs, messages, status, request));
    ASSERT_GE(messages.shown.size(), 2);
    // Ann and Cat both lived in Oslo, so a count taken from the set as it was opened would say 2.
    // The prompts are compared as whole texts, double spaces included.
    EXPECT_EQ(messages.shown[0].prompt, QStringLiteral("There are 1 Results.  Do you want to see them?"));
    EXPECT_EQ(messages.shown[1].prompt, QStringLiteral("Account:  Ann Ash.  Is this what you are looking for?"));
    for (const ShownBox &box : messages.shown)
        EXPECT_FALSE(box.prompt.contains(QLatin1String("Cat"))) << box.prompt.toStdString();
}

// Oslo holds Ann and Cat. While Ann is offered, the other copy moves Bob to Oslo and deletes Cat:
// the rest of the offering pass sees both changes.
TEST_P(RecordSource, TheSearchOffersWhatAnotherCopyChangedWhileAQuestionWasOpen)
{
    auto rs = openNoticed(abcd());
    ScriptedMessageBox messages;
    // The answers go to the count, to Ann and to Bob, in that order.
    messages.script({MessageBox::Answer::Yes, MessageBox::Answer::No, MessageBox::Answer::No});
    bool changed = false;
    messages.onShow = [&](const ShownBox &box) {
        // Runs for every box shown, and the flag keeps the change to the first time Ann is
        // offered. By then the count has been shown, so it still says 2 for Ann and Cat.
        if (changed || !box.prompt.startsWith(QLatin1String("Account:  Ann")))
            return;
        changed = true;
        book->change("UPDATE Addresses SET City = 'OSLO' WHERE FirstName = 'Bob'; "
                     "DELETE FROM Addresses WHERE FirstName = 'Cat'",
                     R"(UPDATE "Addresses" SET "City" = 'OSLO' WHERE "FirstName" = 'Bob'; )"
                     R"(DELETE FROM "Addresses" WHERE "FirstName" = 'Cat')");
        book->settle(*rs);
    };
    NoLines status;
    const SearchRequest request = searchRequest(*rs, QStringLiteral("City"), QStringLiteral("oslo"));
    ASSERT_NO_THROW(searchRecords(*rs, messages, status, request));
    QStringList prompts;
    for (const ShownBox &box : messages.shown)
        prompts << box.prompt;
    // Bob is offered because his City is read after the change, and OSLO matches oslo without
    // regard to case. Cat was part of the count but is gone before her turn, so the closing
    // message follows Bob.
    EXPECT_EQ(prompts, QStringList({QStringLiteral("There are 2 Results.  Do you want to see them?"),
                                    QStringLiteral("Account:  Ann Ash.  Is this what you are looking for?"),
                                    QStringLiteral("Account:  Bob Birch.  Is this what you are looking for?"),
                                    QStringLiteral("Sorry there are no more entries that match oslo to examine ")}));
}

TEST_P(RecordSource, AnEditedEntryTheOtherCopyDeletedIsStoredAsANewEntryByEveryWayOfLeaving)
{
    using R = Recordset;
    const std::pair<const char *, void (R::*)()> leavings[] = {
        {"Done (storePending)", &R::storePending},
        {"Add", &R::addNew},
        {"MoveNext", &R::moveNext},
        {"MoveFirst", &R::moveFirst},
        {"MovePrevious", &R::movePrevious},
        {"close", &R::close},
    };
    // Dan is deleted while his LastName is being edited, and there is no settle before leaving:
    // the store itself has to find that the entry is gone. It then adds the entry again and gives
    // one notice, whichever way of leaving was taken.
    for (const auto &[name, leave] : leavings) {
        SCOPED_TRACE(name);
        notices.clear();
        {
            auto rs = openNoticed(abcd());
            rs->moveLast();
            rs->edit();
            rs->setPendingText(1, QStringLiteral("Typed"));
            book->change("DELETE FROM Addresses WHERE FirstName = 'Dan'",
                         R"(DELETE FROM "Addresses" WHERE "FirstName" = 'Dan')");
            ASSERT_NO_THROW(((*rs).*leave)());
        }
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].about, RecordNotice::About::EditedEntryStoredAgain);
        EXPECT_TRUE(notices[0].fact().contains(QLatin1String("new entry at the end")))
            << notices[0].fact().toStdString();
        const auto rows = book->rows();
        ASSERT_EQ(rows.size(), 4u);
        // Just LastName was typed, so the address and city come from what the record source had
        // read before the deletion. Three entries were left and one was added; the empty entry
        // begun by addNew in the second case is dropped at the end of the block.
        EXPECT_EQ(rows[3], row("Dan", "Typed", "4 Road", "Lima"));
    }
}

TEST_P(RecordSource, TheReaddedEntryIsCurrentAndInTheSetOnce)
{
    auto rs = openNoticed(abcd());
    rs->moveNext(); // Bob
    rs->edit();
    rs->setPendingText(3, QStringLiteral("Bern"));
    book->change("DELETE FROM Addresses WHERE FirstName = 'Bob'",
                 R"(DELETE FROM "Addresses" WHERE "FirstName" = 'Bob')");
    rs->storePending();
    // storePending moves the cursor along to the entry stored again, so the user still sees Bob,
    // now at the end. The walks then find him once: his old place must have left the set.
    EXPECT_EQ(firstName(*rs), QStringLiteral("Bob"));
    EXPECT_EQ(rs->fieldValue(kCity), QStringLiteral("Bern"));
    QStringList forward, backward;
    ASSERT_NO_FATAL_FAILURE(walkBothWays(*rs, 4, forward, backward));
    EXPECT_EQ(forward, QStringList({"Ann", "Cat", "Dan", "Bob"}));
}

TEST_P(RecordSource, WithoutANoticeTheMessageIsAFailureAfterTheStore)
{
    auto rs = openBook(abcd());
    rs->edit();
    rs->setPendingText(0, QStringLiteral("Anna"));
    book->change("DELETE FROM Addresses WHERE FirstName = 'Ann'",
                 R"(DELETE FROM "Addresses" WHERE "FirstName" = 'Ann')");
    // The failure reports something that has already been done: the typed entry is in the book and
    // the edit is over. A caller must not take it as a sign that nothing was stored, or a second
    // try would start from a wrong idea of the book.
    EXPECT_THROW(rs->storePending(), Failure);
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::None);
    EXPECT_EQ(book->rows().back(), row("Anna", "Ash", "1 Road", "Oslo"));
}

TEST_P(RecordSource, ASameFieldChangeIsRefusedShowingTheStoredValueAndDoneAgainStoresOverIt)
{
    const struct {
        const char *name;
        const char *sqlite;
        const char *postgres;
        const char *shown; // what the message quotes of the stored value
    } cases[] = {
        {"a new text", "UPDATE Addresses SET City = 'Bergen' WHERE ID = 1",
         R"(UPDATE "Addresses" SET "City" = 'Bergen' WHERE "ID" = 1)", "City now holds \"Bergen\""},
        {"Null", "UPDATE Addresses SET City = NULL WHERE ID = 1",
         R"(UPDATE "Addresses" SET "City" = NULL WHERE "ID" = 1)", "City now holds no value"},
        {"the empty text", "UPDATE Addresses SET City = '' WHERE ID = 1",
         R"(UPDATE "Addresses" SET "City" = '' WHERE "ID" = 1)", "City now holds \"\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = openNoticed(abcd());
        rs->edit();
        rs->setPendingText(3, QStringLiteral("Typed"));
        book->change(c.sqlite, c.postgres);
        try {
            rs->storePending();
            ADD_FAILURE() << "stored over the other copy's change";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(QLatin1String(c.shown))) << failure.message().toStdString();
        }
        // A refused store keeps the edit open with the typed text in it and leaves the book as the
        // other copy made it, so nothing is lost on either side.
        EXPECT_EQ(rs->editMode(), Recordset::EditMode::Editing);
        EXPECT_EQ(rs->fieldValue(kCity), QStringLiteral("Typed"));
        EXPECT_NE(book->rows()[0][3], QStringLiteral("Typed"));
        // Done again: the user has seen the stored value and keeps the typed one.
        ASSERT_NO_THROW(rs->storePending());
        EXPECT_EQ(book->rows()[0][3], QStringLiteral("Typed"));
    }
}

TEST_P(RecordSource, ChangesToDifferentFieldsAreBothKept)
{
    auto rs = openNoticed(abcd());
    rs->edit();
    rs->setPendingText(3, QStringLiteral("Typed"));
    book->change("UPDATE Addresses SET LastName = 'Other' WHERE ID = 1",
                 R"(UPDATE "Addresses" SET "LastName" = 'Other' WHERE "ID" = 1)");
    ASSERT_NO_THROW(rs->storePending());
    // The store writes City alone. Writing the whole entry would put Ash back over the other
    // copy's LastName, and a conflict check on the whole entry would refuse a change that takes
    // nothing away.
    EXPECT_EQ(book->rows()[0], row("Ann", "Other", "1 Road", "Typed"));
    EXPECT_TRUE(notices.empty());
}

// Nothing of anyone's is lost when the other copy stored exactly what was typed here: no refusal.
TEST_P(RecordSource, AStoredValueThatEqualsWhatWasTypedIsNoConflict)
{
    auto rs = openNoticed(abcd());
    rs->edit();
    rs->setPendingText(3, QStringLiteral("Typed"));
    rs->setPendingText(1, QStringLiteral("Mine"));
    book->change("UPDATE Addresses SET City = 'Typed' WHERE ID = 1",
                 R"(UPDATE "Addresses" SET "City" = 'Typed' WHERE "ID" = 1)");
    // City was Oslo when the edit began and is Typed in the book now, so it did change underneath.
    // It equals the pending text, though, so the store goes on and LastName is written with it.
    ASSERT_NO_THROW(rs->storePending());
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::None);
    EXPECT_EQ(book->rows()[0], row("Ann", "Mine", "1 Road", "Typed"));
    EXPECT_TRUE(notices.empty());
}

// Entries the other copy adds join the end of the key set without reopening; while an entry is
// pending they wait until it is stored, and then join after it.
TEST_P(RecordSource, EntriesTheOtherCopyAddedJoinTheEndWithoutReopening)
{
    const struct {
        const char *name;
        bool editing;
        QStringList walk;
    } cases[] = {
        {"nothing pending", false, {"Ann", "Bob", "Cat", "Dan", "Eve"}},
        {"an entry being edited", true, {"Anna", "Bob", "Cat", "Dan", "Eve"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = openNoticed(abcd());
        ASSERT_EQ(firstName(*rs), QStringLiteral("Ann"));
        if (c.editing) {
            rs->edit();
            rs->setPendingText(0, QStringLiteral("Anna"));
        }
        book->change("INSERT INTO Addresses (FirstName) VALUES ('Eve')",
                     R"(INSERT INTO "Addresses" ("FirstName") VALUES ('Eve'))");
        ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
        // With an edit open, this one call has three things to do in order: store Anna, take Eve
        // into the set, then go to the last entry. Going to the end before taking her in would
        // land on Dan.
        ASSERT_NO_THROW(rs->moveLast());
        EXPECT_EQ(firstName(*rs), QStringLiteral("Eve"));
        EXPECT_EQ(book->entryCount(*rs), 5u);
        QStringList forward, backward;
        ASSERT_NO_FATAL_FAILURE(walkBothWays(*rs, 5, forward, backward));
        EXPECT_EQ(forward, c.walk);
        EXPECT_EQ(backward, c.walk);
        EXPECT_TRUE(notices.empty());
    }
}

// An entry of this copy's own, stored while the other copy's addition waited for it, and that addition
// are each in the set once, in the order they joined it.
TEST_P(RecordSource, OwnAndOtherCopysAdditionsAreEachInTheSetOnce)
{
    auto rs = openNoticed(abc());
    rs->addNew();
    rs->setPendingText(0, QStringLiteral("Mine"));
    book->change("INSERT INTO Addresses (FirstName) VALUES ('Theirs')",
                 R"(INSERT INTO "Addresses" ("FirstName") VALUES ('Theirs'))");
    ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
    ASSERT_NO_THROW(rs->storePending());
    ASSERT_NO_THROW(rs->moveFirst());
    QStringList forward, backward;
    ASSERT_NO_FATAL_FAILURE(walkBothWays(*rs, 5, forward, backward));
    // Theirs was in the book before Mine was stored, yet it comes after it: the set follows the
    // order of joining, and the other copy's entry had to wait for the pending one. A count of 5
    // shows that looking for additions did not bring in Mine a second time.
    EXPECT_EQ(forward, QStringList({"Ann", "Bob", "Cy", "Mine", "Theirs"}));
    EXPECT_EQ(book->entryCount(*rs), 5u);
}

// Edit of an entry the other copy deleted is refused; nothing comes back, and the next move goes
// on from its place.
TEST_P(RecordSource, EditOfAnEntryTheOtherCopyDeletedIsRefused)
{
    auto rs = openNoticed(abcd());
    book->change("DELETE FROM Addresses WHERE ID = 1", R"(DELETE FROM "Addresses" WHERE "ID" = 1)");
    ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
    // Here the deletion is known before the edit begins and nothing has been typed, so the entry
    // is not stored again as it is when the deletion comes during an edit. The cursor is left on
    // Ann's old place without a current entry, and moveNext gives Bob.
    EXPECT_THROW(rs->edit(), Failure);
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::None);
    EXPECT_FALSE(rs->hasCurrent());
    ASSERT_NO_THROW(rs->moveNext());
    EXPECT_EQ(firstName(*rs), QStringLiteral("Bob"));
    EXPECT_EQ(book->rows().size(), 3u);
}

// After this copy deleted the last entry, a step back skips what the other copy deleted too.
TEST_P(RecordSource, AStepBackAfterDeletingTheLastEntrySkipsTheOtherCopysDeletion)
{
    auto rs = openNoticed(abcd());
    rs->moveLast();
    rs->deleteCurrent();
    book->change("DELETE FROM Addresses WHERE FirstName = 'Cat'",
                 R"(DELETE FROM "Addresses" WHERE "FirstName" = 'Cat')");
    ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
    // The cursor stands on the place Dan had. The entry before it was Cat, whom the other copy
    // deleted, so one step has to pass over her and reach Bob, leaving two entries in the set.
    ASSERT_NO_THROW(rs->movePrevious());
    EXPECT_EQ(firstName(*rs), QStringLiteral("Bob"));
    EXPECT_EQ(book->entryCount(*rs), 2u);
}

// A closed book refuses every operation in the same words, a pending entry stored first.
TEST_P(RecordSource, AClosedBookRefusesEveryOperation)
{
    using R = Recordset;
    auto rs = openNoticed(abc());
    rs->addNew();
    rs->setPendingText(0, QStringLiteral("Kept"));
    rs->close();
    // The new entry was still pending at close(), which stores it before the book is shut; the
    // fields nobody typed in hold the empty text.
    EXPECT_EQ(book->rows().back(), row("Kept", "", "", ""));
    // The refusal must not depend on what the operation would need: edit and deleteCurrent have no
    // current entry here either, but the message has to be the one about the closed book.
    for (const auto op :
         {&R::moveFirst, &R::moveLast, &R::moveNext, &R::movePrevious, &R::addNew, &R::edit, &R::deleteCurrent}) {
        try {
            ((*rs).*op)();
            ADD_FAILURE() << "a closed book took an operation";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("No address book is open."));
        }
    }
    // hasCurrent() answers false on a closed book and does not throw, so it can be asked at any
    // time.
    EXPECT_FALSE(rs->hasCurrent());
}

// Runs each test above once for every kind of book in kBookKinds, with bookKindName giving the
// ending of the test's name. Tests written with TEST_P do not run without such a line.
INSTANTIATE_TEST_SUITE_P(Kinds, RecordSource, kBookKinds, bookKindName);

} // namespace
