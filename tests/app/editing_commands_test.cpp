// Add, Edit, Done and Delete over a real address book: the enabled state that is the editing
// cycle, what each command stores and shows, and that a failing step stops the command there.
#include "app/editing_commands.h"
#include "base/failure.h"
#include "records/sqlite/sqlite_recordset.h"
#include "tests/support/book_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kFirst = QStringLiteral("FirstName");

QString shownFirstName(const Recordset &rs)
{
    if (!rs.hasCurrent())
        return QStringLiteral("<none>");
    return rs.fieldValue(kFirst).value_or(QStringLiteral("<null>"));
}

std::vector<QString> firstNames(const std::vector<Row> &rows)
{
    std::vector<QString> names;
    names.reserve(rows.size());
    // Column 0 is the first name, the same position that setPendingText(0, ...) writes to.
    for (const Row &r : rows)
        names.push_back(r[0].value_or(QStringLiteral("<null>")));
    return names;
}

std::vector<QString> names(std::initializer_list<const char *> list)
{
    std::vector<QString> out;
    for (const char *n : list)
        out.push_back(QString::fromUtf8(n));
    return out;
}

// The boxes and Done as the commands leave them: enabled or not, starting disabled (browsing).
class RecordedSurface final : public EditingSurface {
public:
    void setEditable(bool value) override { editable = value; }
    bool editable = false;
};

// Each test drives the commands on a recordset and then reads the file with readBook, so what is
// shown and what is stored are checked separately. The surface outlives a single book, and its
// state carries over unless a test resets it.
class EditingTest : public ::testing::Test {
protected:
    std::unique_ptr<SqliteRecordset> openBook(const std::vector<Row> &rows)
    {
        file = dir.path(QStringLiteral("Addresses.mdb"));
        // Tests with tables open a book per row under the same name; removing the old file keeps
        // entries of the preceding row out. On the first call there is nothing to remove, and the
        // result is ignored.
        QFile::remove(file);
        makeBook(file, rows);
        return SqliteRecordset::open(file);
    }

    // -1 when the five boxes and Done are enabled, 0 when they are disabled.
    int surfaceState() const { return surface.editable ? -1 : 0; }

    // Stands in for the user filling in the boxes. It writes all the fields, and one without a
    // value becomes empty text, so afterwards no field counts as untouched.
    static void typeEntry(Recordset &rs, const Row &values)
    {
        for (std::size_t i = 0; i < kFieldCount; ++i)
            rs.setPendingText(i, values[i].value_or(QString()));
    }

    TempDir dir;
    QString file;
    RecordedSurface surface;
};

enum class Command { Add, Edit, Done, Delete };

// deleteEntry takes no surface, so Delete leaves the enabled state as it was; that is why the
// tables expect -1 after Delete while adding or editing. With no default label, compilers can warn
// when a new Command lacks its case.
void runCommand(Command command, Recordset &rs, EditingSurface &surface)
{
    switch (command) {
    case Command::Add:
        return addEntry(rs, surface);
    case Command::Edit:
        return editEntry(rs, surface);
    case Command::Done:
        return finishEntry(rs, surface);
    case Command::Delete:
        return deleteEntry(rs);
    }
}

// One cell of the state table: surface, pending and shown are compared right after the command,
// and book with the file once the recordset is closed.
struct StateCase {
    const char *name;
    std::optional<Command> enter; // Add or Edit to reach adding or editing; none for browsing
    Command command;
    int surface; // -1 enabled, 0 disabled
    Recordset::EditMode pending;
    const char *shown;
    std::vector<QString> book;
};

// Three states times four commands make the twelve rows. Starting on Bob, in the middle, tells the
// moves apart: Done ends on the last entry, Cy, whereas Edit stays on Bob.
TEST_F(EditingTest, EveryCommandFromEveryStateGivesTheEnabledStateAndTheShownEntry)
{
    using M = Recordset::EditMode;
    const auto all = names({"Ann", "Bob", "Cy"});
    const StateCase cases[] = {
        {"browsing, Add", {}, Command::Add, -1, M::Adding, "<null>", all},
        {"browsing, Edit", {}, Command::Edit, -1, M::Editing, "Bob", all},
        {"browsing, Done", {}, Command::Done, 0, M::None, "Cy", all},
        {"browsing, Delete", {}, Command::Delete, 0, M::None, "Cy", names({"Ann", "Cy"})},
        {"adding, Add", Command::Add, Command::Add, -1, M::Adding, "<null>", all},
        {"adding, Edit", Command::Add, Command::Edit, -1, M::Editing, "Bob", all},
        {"adding, Done", Command::Add, Command::Done, 0, M::None, "Cy", all},
        {"adding, Delete drops the new entry", Command::Add, Command::Delete, -1, M::None, "Cy", all},
        {"editing, Add", Command::Edit, Command::Add, -1, M::Adding, "<null>", all},
        {"editing, Edit", Command::Edit, Command::Edit, -1, M::Editing, "Bob", all},
        {"editing, Done", Command::Edit, Command::Done, 0, M::None, "Cy", all},
        {"editing, Delete removes the edited entry", Command::Edit, Command::Delete, -1, M::None, "Cy",
         names({"Ann", "Cy"})},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the row back to the browsing state, whatever the preceding row left enabled.
        surface.editable = false;
        auto rs = openBook({row("Ann"), row("Bob"), row("Cy")});
        rs->moveNext(); // on Bob, in the middle
        if (c.enter)
            runCommand(*c.enter, *rs, surface);
        runCommand(c.command, *rs, surface);
        EXPECT_EQ(surfaceState(), c.surface);
        EXPECT_EQ(rs->editMode(), c.pending);
        EXPECT_EQ(shownFirstName(*rs), QString::fromUtf8(c.shown));
        // Closing with an entry still pending must not store it: "adding, Add" ends in adding
        // mode, yet the book still holds just Ann, Bob and Cy. "adding, Done" shows that an entry
        // with nothing typed isn't stored either.
        rs->close();
        EXPECT_EQ(firstNames(readBook(file)), c.book);
    }
}

TEST_F(EditingTest, AddTypedValuesAndDoneStoresTheEntryAndShowsTheLast)
{
    auto rs = openBook({row("Ann"), row("Bob")});
    addEntry(*rs, surface);
    // Quotes of both kinds and a percent sign would break or alter a statement pasted together
    // from the values; they must come back unchanged.
    typeEntry(*rs, row("Dee", "O'Hara", "1 \"Main\" St", "100% Town", ""));
    finishEntry(*rs, surface);

    EXPECT_EQ(surfaceState(), 0);
    EXPECT_EQ(shownFirstName(*rs), QStringLiteral("Dee"));
    EXPECT_FALSE(rs->atEnd());
    // Read while the recordset is still open, so Done itself must have stored the entry, without
    // help from a close.
    const auto book = readBook(file);
    ASSERT_EQ(book.size(), 3u);
    EXPECT_EQ(book[2], row("Dee", "O'Hara", "1 \"Main\" St", "100% Town", ""));
}

TEST_F(EditingTest, EditOfAMiddleEntryAndDoneStoresItAndShowsTheLastEntry)
{
    auto rs = openBook({row("Ann", "A"), row("Bob", "B"), row("Cy", "C")});
    rs->moveNext();
    editEntry(*rs, surface);
    // Only the field after the first name is set; the untouched first name must keep its stored
    // value, which the check for "Bob", "Brown" shows.
    rs->setPendingText(1, QStringLiteral("Brown"));
    finishEntry(*rs, surface);

    EXPECT_EQ(shownFirstName(*rs), QStringLiteral("Cy"));
    EXPECT_EQ(surfaceState(), 0);
    const auto book = readBook(file);
    ASSERT_EQ(book.size(), 3u);
    EXPECT_EQ(book[1], row("Bob", "Brown"));
    EXPECT_EQ(book[2], row("Cy", "C"));
}

// The second Add does the storing for Bob and Done does it for Cy, so both must be in the book, in
// the order typed.
TEST_F(EditingTest, AddPressedTwiceKeepsWhatWasTypedIntoTheFirstEntry)
{
    auto rs = openBook({row("Ann")});
    addEntry(*rs, surface);
    typeEntry(*rs, row("Bob"));
    addEntry(*rs, surface);
    typeEntry(*rs, row("Cy"));
    finishEntry(*rs, surface);
    EXPECT_EQ(firstNames(readBook(file)), names({"Ann", "Bob", "Cy"}));
}

// The book is compared twice: storedNow right after the command, storedAfterDone after one more
// Done. A difference between the two means that the text was still pending in between.
struct PendingCase {
    const char *name;
    Command enter; // Add or Edit, then "typed" goes into the first name
    const char *typed;
    Command command;
    Recordset::EditMode pending;
    const char *shown;
    std::vector<QString> storedNow;
    std::vector<QString> storedAfterDone;
};

// Only "editing, Edit" differs between the two readings: Bobby is on show at once, but the file
// says Bob until Done. In the other rows the command itself stores the typed text or drops it with
// its entry.
TEST_F(EditingTest, WhatWasTypedIsNeitherLostNorMisplacedByTheNextCommand)
{
    using M = Recordset::EditMode;
    const auto before = names({"Ann", "Bob", "Cy"});
    const PendingCase cases[] = {
        {"adding, Add: the typed entry is stored and another begun", Command::Add, "Dee", Command::Add, M::Adding,
         "<null>", names({"Ann", "Bob", "Cy", "Dee"}), names({"Ann", "Bob", "Cy", "Dee"})},
        {"adding, Edit: the typed entry is stored, then edited", Command::Add, "Dee", Command::Edit, M::Editing, "Dee",
         names({"Ann", "Bob", "Cy", "Dee"}), names({"Ann", "Bob", "Cy", "Dee"})},
        {"editing, Add: the change is stored and a new entry begun", Command::Edit, "Bobby", Command::Add, M::Adding,
         "<null>", names({"Ann", "Bobby", "Cy"}), names({"Ann", "Bobby", "Cy"})},
        {"editing, Edit: the typed change stays pending", Command::Edit, "Bobby", Command::Edit, M::Editing, "Bobby",
         before, names({"Ann", "Bobby", "Cy"})},
        {"adding, Delete: the new entry on show is what goes", Command::Add, "Dee", Command::Delete, M::None, "Cy",
         before, before},
        {"editing, Delete: the edited entry goes", Command::Edit, "Bobby", Command::Delete, M::None, "Cy",
         names({"Ann", "Cy"}), names({"Ann", "Cy"})},
    };
    for (const PendingCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = openBook({row("Ann"), row("Bob"), row("Cy")});
        rs->moveNext(); // on Bob
        runCommand(c.enter, *rs, surface);
        rs->setPendingText(0, QString::fromUtf8(c.typed));
        runCommand(c.command, *rs, surface);
        EXPECT_EQ(rs->editMode(), c.pending);
        EXPECT_EQ(shownFirstName(*rs), QString::fromUtf8(c.shown));
        EXPECT_EQ(firstNames(readBook(file)), c.storedNow);
        // After a Delete nothing is pending, and this Done must then change nothing in the book;
        // it still disables the boxes.
        finishEntry(*rs, surface);
        EXPECT_EQ(surfaceState(), 0);
        EXPECT_EQ(firstNames(readBook(file)), c.storedAfterDone);
    }
}

// movesNext counts steps from the first entry, where a newly opened book stands: with Ann, Bob and
// Cy, 2 means Cy.
struct DeleteCase {
    const char *name;
    std::vector<Row> rows;
    int movesNext;
    const char *shown;
    bool atEnd;
    bool beforeStart;
    std::vector<QString> book;
};

// Deleting Bob shows Cy, the next entry; deleting Cy has no next, so Bob is shown as the new last.
// Once no entries are left, atEnd and beforeStart are true together.
TEST_F(EditingTest, DeleteRemovesWithoutAQuestionAndShowsTheNextOrTheNewLast)
{
    const DeleteCase cases[] = {
        {"middle: the next entry is shown",
         {row("Ann"), row("Bob"), row("Cy")},
         1,
         "Cy",
         false,
         false,
         names({"Ann", "Cy"})},
        {"last: the new last entry is shown",
         {row("Ann"), row("Bob"), row("Cy")},
         2,
         "Bob",
         false,
         false,
         names({"Ann", "Bob"})},
        {"only: nothing is left", {row("Ann")}, 0, "<none>", true, true, {}},
        {"empty book: nothing happens", {}, 0, "<none>", true, true, {}},
    };
    for (const DeleteCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = openBook(c.rows);
        for (int i = 0; i < c.movesNext; ++i)
            rs->moveNext();
        deleteEntry(*rs);
        EXPECT_EQ(shownFirstName(*rs), QString::fromUtf8(c.shown));
        EXPECT_EQ(rs->atEnd(), c.atEnd);
        EXPECT_EQ(rs->beforeStart(), c.beforeStart);
        EXPECT_EQ(firstNames(readBook(file)), c.book);
    }
}

// There is no current entry here either, but before the start Delete returns quietly, whereas past
// the end it throws, as the next test shows.
TEST_F(EditingTest, BeforeTheFirstEntryDeleteDoesNothing)
{
    auto rs = openBook({row("Ann"), row("Bob")});
    rs->movePrevious();
    deleteEntry(*rs);
    EXPECT_TRUE(rs->beforeStart());
    EXPECT_EQ(firstNames(readBook(file)), names({"Ann", "Bob"}));
}

TEST_F(EditingTest, WithNoCurrentEntryEditAndDeleteFailAndTheBookStaysWhole)
{
    auto rs = openBook({row("Ann"), row("Bob")});
    rs->moveLast();
    rs->moveNext(); // past the end, as a search leaves it
    EXPECT_THROW(editEntry(*rs, surface), Failure);
    EXPECT_EQ(surfaceState(), -1); // the enabling steps came first
    // The failure comes between the two effects of Edit: the boxes are enabled already, but
    // editing hasn't begun, so nothing is pending that a later command could store.
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::None);
    EXPECT_THROW(deleteEntry(*rs), Failure);
    EXPECT_TRUE(rs->atEnd());
    EXPECT_EQ(firstNames(readBook(file)), names({"Ann", "Bob"}));
}

// The blank entry isn't stored, so Done finds no last entry to show and fails before it disables
// anything. The second half goes on with the same recordset, which must still be usable after the
// failure.
TEST_F(EditingTest, DoneOnAnEmptyBookFailsAndLeavesTheBoxesAndDoneEnabled)
{
    auto rs = openBook({});
    addEntry(*rs, surface);
    EXPECT_THROW(finishEntry(*rs, surface), Failure);
    EXPECT_EQ(surfaceState(), -1);
    EXPECT_TRUE(readBook(file).empty());

    // Something typed is a real entry: Done stores it and the book is no longer empty.
    addEntry(*rs, surface);
    rs->setPendingText(0, QStringLiteral("Ann"));
    finishEntry(*rs, surface);
    EXPECT_EQ(surfaceState(), 0);
    EXPECT_EQ(shownFirstName(*rs), QStringLiteral("Ann"));
}

TEST_F(EditingTest, RefusedStoreInDoneKeepsTheTypedEntryAndTheEnabledState)
{
    // Made by hand because openBook would remove the file and make a writable one. This one book
    // serves both rows, since neither may change it.
    makeBook(dir.path(QStringLiteral("ro.mdb")), {row("Ann"), row("Bob")});
    file = dir.path(QStringLiteral("ro.mdb"));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    for (Command enter : {Command::Add, Command::Edit}) {
        SCOPED_TRACE(enter == Command::Add ? "adding" : "editing");
        auto rs = SqliteRecordset::open(file);
        // The recordset hasn't been moved, so Edit works on Ann, the first entry.
        runCommand(enter, *rs, surface);
        rs->setPendingText(0, QStringLiteral("Typed"));
        try {
            finishEntry(*rs, surface);
            // Reached only if finishEntry returns, which would mean that the write went through;
            // without this line the test would pass silently in that case.
            ADD_FAILURE() << "the store was not refused";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(QStringLiteral("read-only"))) << failure.message().toStdString();
        }
        EXPECT_EQ(surfaceState(), -1);
        // The mode is as it was before Done, so the typed text is still pending and isn't lost
        // with the refused write.
        EXPECT_EQ(rs->editMode(), enter == Command::Add ? Recordset::EditMode::Adding : Recordset::EditMode::Editing);
        EXPECT_EQ(shownFirstName(*rs), QStringLiteral("Typed"));
    }
    EXPECT_EQ(firstNames(readBook(file)), names({"Ann", "Bob"}));
}

} // namespace
