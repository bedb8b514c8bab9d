// Add, Edit, Done and Delete clicked on the real window: what the boxes show and store, the
// enabled state of the boxes and Done, and the messages of failing steps.
#include "tests/app/form1_fixture.h"
#include "tests/app/read_only_refusals.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>

#include <sys/stat.h>

namespace {

using EditingOnForm = MainWindowTest;

// Decodes each literal as UTF-8, so an expectation such as "Zürich" compares equal to what a box
// holds. The order given is the order of the five boxes.
QStringList texts(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *t : list)
        out << QString::fromUtf8(t);
    return out;
}

// One number covers six controls: 0 means that the five boxes and Done are all disabled, -1 that
// all are enabled, and 1 would mean a mixture.
TEST_F(EditingOnForm, AtStartOnlyTheBoxesAndDoneAreDisabled)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann")}));
    EXPECT_EQ(editingSurface(), 0);
    EXPECT_TRUE(form_->Command2->isEnabled());
    EXPECT_TRUE(form_->cmdEdit->isEnabled());
    EXPECT_TRUE(form_->Command3->isEnabled());
}

// Follows an entry from the Add button to the file. The book is read back at the end, because the
// boxes alone could show text that was never stored.
TEST_F(EditingOnForm, AddTypeFiveValuesAndDoneStoresTheEntryAndShowsTheLast)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann", "A"), row("Bob", "B")}));
    click(form_->Command2);
    EXPECT_EQ(editingSurface(), -1);
    EXPECT_EQ(shown(), texts({"", "", "", "", ""}));
    // The apostrophe and the letters beyond ASCII would suffer first from careless quoting or a
    // narrowing conversion on the way to the file.
    const QStringList typed = texts({"Cy", "O'Neil", "1 Rue de l'Été", "Zürich", "ZH 8001"});
    for (std::size_t i = 0; i < kFieldCount; ++i)
        typeInto(form_->Text1[i], typed[static_cast<int>(i)]);
    click(form_->Command4);

    EXPECT_TRUE(messages_.shown.isEmpty());
    EXPECT_EQ(editingSurface(), 0);
    // The new entry is also the last one here, so this check cannot tell "shows the new entry"
    // from "shows the last entry". The next test separates the two.
    EXPECT_EQ(shown(), typed);
    const auto stored = readBook(book());
    // Has to be an ASSERT: with fewer than three rows, stored[2] would read past the end.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2], row("Cy", "O'Neil", "1 Rue de l'Été", "Zürich", "ZH 8001"));
}

// Edits the second of three entries, so that the entry shown after Done (Cy) differs from the one
// that was changed (Bob).
TEST_F(EditingOnForm, EditOfAMiddleEntryAndDoneStoresTheChangeAndShowsTheLastEntry)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann", "A"), row("Bob", "B"), row("Cy", "C")}));
    // Moves from Ann to Bob. The boxes refresh through queued work, so that work has to run before
    // Edit is clicked.
    form_->datAddressBook->button(DataControl::Step::Next)->click();
    settle();
    click(form_->cmdEdit);
    typeInto(form_->Text1[1], QStringLiteral("Brown"));
    click(form_->Command4);

    EXPECT_EQ(shown(), texts({"Cy", "C", "", "", ""}));
    EXPECT_EQ(editingSurface(), 0);
    EXPECT_EQ(readBook(book())[1], row("Bob", "Brown"));
}

// The three deletions each take another path. Deleting Bob shows the next entry, Cy; deleting Cy,
// which has none after it, shows the new last one, Ann; deleting Ann leaves the book empty.
TEST_F(EditingOnForm, DeleteShowsTheNextEntryOrTheNewLastWithoutAQuestion)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann"), row("Bob"), row("Cy")}));
    form_->datAddressBook->button(DataControl::Step::Next)->click();
    click(form_->Command3);
    EXPECT_EQ(shown().front(), QStringLiteral("Cy"));
    click(form_->Command3);
    EXPECT_EQ(shown().front(), QStringLiteral("Ann"));
    click(form_->Command3);
    // A null QString equals an empty one, so this holds for a cleared box of either kind.
    EXPECT_EQ(shown().front(), QString());
    click(form_->Command3); // an empty book: nothing happens
    EXPECT_TRUE(messages_.shown.isEmpty());
    EXPECT_TRUE(readBook(book()).empty());
}

TEST_F(EditingOnForm, ARefusedStoreKeepsTheTypedValuesInTheBoxesAndDoneEnabled)
{
    // The book refuses a second entry of the same first name.
    ASSERT_NO_FATAL_FAILURE(open({row("Ann"), row("Bob")}, [](const QString &path) {
        // Goes into the file before the window opens it. Ann and Bob differ, so the index can be
        // created, and the first conflict comes from the entry added below.
        sqlOn(path, "CREATE UNIQUE INDEX OneFirstName ON Addresses (FirstName)");
    }));
    click(form_->Command2);
    typeInto(form_->Text1[0], QStringLiteral("Ann"));
    typeInto(form_->Text1[3], QStringLiteral("Oslo"));
    click(form_->Command4);

    ASSERT_EQ(messages_.shown.size(), 1);
    // Just the opening words are compared. The whole prompt is printed if they differ.
    EXPECT_TRUE(messages_.shown[0].prompt.startsWith(QStringLiteral("The entry could not be stored")))
        << messages_.shown[0].prompt.toStdString();
    EXPECT_EQ(messages_.shown[0].buttons, MessageBox::Buttons::Ok);
    EXPECT_EQ(messages_.shown[0].title, QStringLiteral("Address Book"));
    EXPECT_EQ(editingSurface(), -1);
    EXPECT_EQ(shown(), texts({"Ann", "", "", "Oslo", ""}));
    // The new entry is still pending after the refusal, so the enabled boxes and Done still belong
    // to an unfinished Add.
    EXPECT_EQ(form_->datAddressBook->recordset().editMode(), Recordset::EditMode::Adding);
}

TEST_F(EditingOnForm, AReadOnlyBookRefusesAddEditAndDeleteAtOnceAndBrowsesAsBefore)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann"), row("Bob")}, [](const QString &path) {
        // A failed ASSERT returns from this lambda alone. The ASSERT_NO_FATAL_FAILURE around open
        // is what ends the test.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    }));
    const auto cases = readOnlyRefusals(*form_, QStringLiteral("Addresses.mdb"),
                                        QStringLiteral("as its file's permissions (0444) do not let it be written"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        // Cleared for each button, so that the count of one below belongs to this click and not to
        // an earlier one.
        messages_.shown.clear();
        click(c.button);
        ASSERT_EQ(messages_.shown.size(), 1);
        EXPECT_EQ(messages_.shown[0].prompt, c.says);
        EXPECT_EQ(editingSurface(), 0); // nothing to type into
        EXPECT_EQ(shown(), texts({"Ann", "", "", "", ""}));
    }
    QTest::mouseClick(form_->datAddressBook->button(DataControl::Step::Next), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown().front(), QStringLiteral("Bob"));
    // The one message is left over from the last button in the loop, so browsing has added none.
    EXPECT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(readBook(book()).size(), 2u);
}

// Both clicks fail on an empty book, each with its own message, and the same window must then
// still be able to take and store an entry.
TEST_F(EditingOnForm, FailingStepsSayWhyAndStopThere)
{
    ASSERT_NO_FATAL_FAILURE(open({}));
    click(form_->cmdEdit);  // no entry to edit
    click(form_->Command4); // an empty book has no last entry
    // The messages come in click order: index 0 belongs to Edit, index 1 to Done.
    ASSERT_EQ(messages_.shown.size(), 2);
    EXPECT_EQ(messages_.shown[0].prompt, QStringLiteral("There is no current entry to edit."));
    EXPECT_EQ(messages_.shown[1].prompt, QStringLiteral("The address book has no entries."));
    EXPECT_EQ(editingSurface(), -1); // Done stopped before disabling anything

    // What is typed now becomes a new entry, and Done can finish.
    typeInto(form_->Text1[0], QStringLiteral("Ann"));
    click(form_->Command4);
    // The list was not cleared, so a count still at two means that neither the typing nor the
    // second Done raised a message.
    EXPECT_EQ(messages_.shown.size(), 2);
    EXPECT_EQ(editingSurface(), 0);
    EXPECT_EQ(readBook(book()).size(), 1u);
}

// Disabling a box stops the keyboard but not a call that sets its text. Both ways of making such a
// call must leave the entry and the file as they were.
TEST_F(EditingOnForm, TextSetIntoADisabledBoxIsNeitherKeptNorStored)
{
    const struct {
        const char *name;
        std::function<void(QLineEdit *)> setText;
    } ways[] = {
        {"through the accessibility interface",
         [](QLineEdit *box) {
             QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(box);
             // The query can return null, and the next line dereferences the result.
             ASSERT_NE(reader, nullptr);
             reader->setText(QAccessible::Value, QStringLiteral("Zed"));
         }},
        {"by a program setting its text", [](QLineEdit *box) { box->setText(QStringLiteral("Zed")); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        open({row("Ann"), row("Bob")});
        // The test rests on this: in an enabled box, "Zed" would be an ordinary edit.
        ASSERT_EQ(editingSurface(), 0);
        ASSERT_NO_FATAL_FAILURE(way.setText(form_->Text1[0]));
        settle();
        EXPECT_EQ(shown().front(), QStringLiteral("Ann"));
        // The refused text must not have started an edit either, since one left pending could be
        // stored by a later move.
        EXPECT_EQ(form_->datAddressBook->recordset().editMode(), Recordset::EditMode::None);

        // Leaving the entry and coming back gives any change still held in memory its chance to be
        // stored or shown.
        form_->datAddressBook->button(DataControl::Step::Next)->click();
        form_->datAddressBook->button(DataControl::Step::First)->click();
        settle();
        EXPECT_EQ(shown().front(), QStringLiteral("Ann"));
        EXPECT_EQ(readBook(book()), (std::vector<Row>{row("Ann"), row("Bob")}));
        EXPECT_TRUE(messages_.shown.isEmpty());
        // The window goes before its file does, so that the next pass makes a new book with no
        // earlier window still on it.
        form_.reset();
        QFile::remove(book());
    }
}

// U+FEFF is EF BB BF in UTF-8. A decoder that takes a leading mark for an encoding sign drops it,
// which would alter the stored value without a word.
TEST_F(EditingOnForm, AValueBeginningWithAByteOrderMarkIsShownAndKeptWithIt)
{
    const QString marked = QStringLiteral("\uFEFFAnn");
    open({row("\xEF\xBB\xBF"
              "Ann",
              "\xEF\xBB\xBF")});
    EXPECT_EQ(shown()[0], marked);
    // A value made up of the mark alone must arrive as one character, not as an empty text.
    EXPECT_EQ(shown()[1], QStringLiteral("\uFEFF"));

    // Editing another field stores the marked ones untouched; retyping one keeps what is typed.
    click(form_->cmdEdit);
    typeInto(form_->Text1[3], QStringLiteral("Oslo"));
    typeInto(form_->Text1[2], QStringLiteral("\uFEFF1 Main St"));
    click(form_->Command4);
    EXPECT_TRUE(messages_.shown.isEmpty());
    EXPECT_EQ(readBook(book()), (std::vector<Row>{row("\xEF\xBB\xBF"
                                                      "Ann",
                                                      "\xEF\xBB\xBF",
                                                      "\xEF\xBB\xBF"
                                                      "1 Main St",
                                                      "Oslo")}));
    EXPECT_EQ(shown()[2], QStringLiteral("\uFEFF1 Main St"));
}

TEST_F(EditingOnForm, TypingThatNoEntryCanTakeIsShownOnceAndTheTypedTextStays)
{
    // A file that is no address book is refused, and the window holds no book.
    dir_.write(QStringLiteral("Addresses.mdb"), "not a book\n");
    form_ = showForm();
    settle();
    ASSERT_EQ(messages_.shown.size(), 1);
    click(form_->Command2); // Add enables the boxes, then says there is no book
    ASSERT_EQ(messages_.shown.size(), 2);
    ASSERT_EQ(editingSurface(), -1);

    typeInto(form_->Text1[0], QStringLiteral("Ann"));
    // Two boxes are typed into, yet the count goes only from two to three: the second box does not
    // repeat the message.
    typeInto(form_->Text1[3], QStringLiteral("Oslo"));
    ASSERT_EQ(messages_.shown.size(), 3);
    EXPECT_TRUE(messages_.shown[2].prompt.startsWith(QStringLiteral("No address book is open.")))
        << messages_.shown[2].prompt.toStdString();
    EXPECT_EQ(messages_.shown[2].title, QStringLiteral("Address Book"));
    EXPECT_EQ(shown(), texts({"Ann", "", "", "Oslo", ""}));
    // The binding holds the typed text as well, not just the box on the screen.
    EXPECT_EQ(form_->binding()->text(0), QStringLiteral("Ann"));
}

} // namespace
