// Add, Edit, Done and Delete clicked on the real window: what the boxes show and store, the
// enabled state of the boxes and Done, and the messages of failing steps.
#include "tests/app/main_window_fixture.h"
#include "tests/app/read_only_refusals.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>

#include <sys/stat.h>

namespace {

using EditingOnForm = MainWindowTest;

QStringList texts(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *t : list)
        out << QString::fromUtf8(t);
    return out;
}

TEST_F(EditingOnForm, AtStartOnlyTheBoxesAndDoneAreDisabled)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann")}));
    EXPECT_EQ(editingSurface(), 0);
    EXPECT_TRUE(form_->addButton->isEnabled());
    EXPECT_TRUE(form_->editButton->isEnabled());
    EXPECT_TRUE(form_->deleteButton->isEnabled());
}

TEST_F(EditingOnForm, AddTypeFiveValuesAndDoneStoresTheEntryAndShowsTheLast)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann", "A"), row("Bob", "B")}));
    click(form_->addButton);
    EXPECT_EQ(editingSurface(), -1);
    EXPECT_EQ(shown(), texts({"", "", "", "", ""}));
    const QStringList typed = texts({"Cy", "O'Neil", "1 Rue de l'Été", "Zürich", "ZH 8001"});
    for (std::size_t i = 0; i < kFieldCount; ++i)
        typeInto(form_->entryBoxes[i], typed[static_cast<int>(i)]);
    click(form_->doneButton);

    EXPECT_TRUE(messages_.shown.isEmpty());
    EXPECT_EQ(editingSurface(), 0);
    EXPECT_EQ(shown(), typed);
    const auto stored = readBook(book());
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2], row("Cy", "O'Neil", "1 Rue de l'Été", "Zürich", "ZH 8001"));
}

TEST_F(EditingOnForm, EditOfAMiddleEntryAndDoneStoresTheChangeAndShowsTheLastEntry)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann", "A"), row("Bob", "B"), row("Cy", "C")}));
    form_->navigator->button(DataControl::Step::Next)->click();
    settle();
    click(form_->editButton);
    typeInto(form_->entryBoxes[1], QStringLiteral("Brown"));
    click(form_->doneButton);

    EXPECT_EQ(shown(), texts({"Cy", "C", "", "", ""}));
    EXPECT_EQ(editingSurface(), 0);
    EXPECT_EQ(readBook(book())[1], row("Bob", "Brown"));
}

TEST_F(EditingOnForm, DeleteShowsTheNextEntryOrTheNewLastWithoutAQuestion)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann"), row("Bob"), row("Cy")}));
    form_->navigator->button(DataControl::Step::Next)->click();
    click(form_->deleteButton);
    EXPECT_EQ(shown().front(), QStringLiteral("Cy"));
    click(form_->deleteButton);
    EXPECT_EQ(shown().front(), QStringLiteral("Ann"));
    click(form_->deleteButton);
    EXPECT_EQ(shown().front(), QString());
    click(form_->deleteButton); // an empty book: nothing happens
    EXPECT_TRUE(messages_.shown.isEmpty());
    EXPECT_TRUE(readBook(book()).empty());
}

TEST_F(EditingOnForm, ARefusedStoreKeepsTheTypedValuesInTheBoxesAndDoneEnabled)
{
    // The book refuses a second entry of the same first name.
    ASSERT_NO_FATAL_FAILURE(open({row("Ann"), row("Bob")}, [](const QString &path) {
        sqlOn(path, "CREATE UNIQUE INDEX OneFirstName ON Addresses (FirstName)");
    }));
    click(form_->addButton);
    typeInto(form_->entryBoxes[0], QStringLiteral("Ann"));
    typeInto(form_->entryBoxes[3], QStringLiteral("Oslo"));
    click(form_->doneButton);

    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_TRUE(messages_.shown[0].prompt.startsWith(QStringLiteral("The entry could not be stored")))
        << messages_.shown[0].prompt.toStdString();
    EXPECT_EQ(messages_.shown[0].buttons, MessageBox::Buttons::Ok);
    EXPECT_EQ(messages_.shown[0].title, QStringLiteral("Address Book"));
    EXPECT_EQ(editingSurface(), -1);
    EXPECT_EQ(shown(), texts({"Ann", "", "", "Oslo", ""}));
    EXPECT_EQ(form_->navigator->recordset().editMode(), Recordset::EditMode::Adding);
}

TEST_F(EditingOnForm, AReadOnlyBookRefusesAddEditAndDeleteAtOnceAndBrowsesAsBefore)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann"), row("Bob")}, [](const QString &path) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    }));
    const auto cases = readOnlyRefusals(*form_, QStringLiteral("Addresses.mdb"),
                                        QStringLiteral("as its file's permissions (0444) do not let it be written"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        messages_.shown.clear();
        click(c.button);
        ASSERT_EQ(messages_.shown.size(), 1);
        EXPECT_EQ(messages_.shown[0].prompt, c.says);
        EXPECT_EQ(editingSurface(), 0); // nothing to type into
        EXPECT_EQ(shown(), texts({"Ann", "", "", "", ""}));
    }
    QTest::mouseClick(form_->navigator->button(DataControl::Step::Next), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown().front(), QStringLiteral("Bob"));
    EXPECT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(readBook(book()).size(), 2u);
}

TEST_F(EditingOnForm, FailingStepsSayWhyAndStopThere)
{
    ASSERT_NO_FATAL_FAILURE(open({}));
    click(form_->editButton); // no entry to edit
    click(form_->doneButton); // an empty book has no last entry
    ASSERT_EQ(messages_.shown.size(), 2);
    EXPECT_EQ(messages_.shown[0].prompt, QStringLiteral("There is no current entry to edit."));
    EXPECT_EQ(messages_.shown[1].prompt, QStringLiteral("The address book has no entries."));
    EXPECT_EQ(editingSurface(), -1); // Done stopped before disabling anything

    // What is typed now becomes a new entry, and Done can finish.
    typeInto(form_->entryBoxes[0], QStringLiteral("Ann"));
    click(form_->doneButton);
    EXPECT_EQ(messages_.shown.size(), 2);
    EXPECT_EQ(editingSurface(), 0);
    EXPECT_EQ(readBook(book()).size(), 1u);
}

TEST_F(EditingOnForm, TextSetIntoADisabledBoxIsNeitherKeptNorStored)
{
    const struct {
        const char *name;
        std::function<void(QLineEdit *)> setText;
    } ways[] = {
        {"through the accessibility interface",
         [](QLineEdit *box) {
             QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(box);
             ASSERT_NE(reader, nullptr);
             reader->setText(QAccessible::Value, QStringLiteral("Zed"));
         }},
        {"by a program setting its text", [](QLineEdit *box) { box->setText(QStringLiteral("Zed")); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        open({row("Ann"), row("Bob")});
        ASSERT_EQ(editingSurface(), 0);
        ASSERT_NO_FATAL_FAILURE(way.setText(form_->entryBoxes[0]));
        settle();
        EXPECT_EQ(shown().front(), QStringLiteral("Ann"));
        EXPECT_EQ(form_->navigator->recordset().editMode(), Recordset::EditMode::None);

        form_->navigator->button(DataControl::Step::Next)->click();
        form_->navigator->button(DataControl::Step::First)->click();
        settle();
        EXPECT_EQ(shown().front(), QStringLiteral("Ann"));
        EXPECT_EQ(readBook(book()), (std::vector<Row>{row("Ann"), row("Bob")}));
        EXPECT_TRUE(messages_.shown.isEmpty());
        form_.reset();
        QFile::remove(book());
    }
}

TEST_F(EditingOnForm, AValueBeginningWithAByteOrderMarkIsShownAndKeptWithIt)
{
    const QString marked = QStringLiteral("\uFEFFAnn");
    open({row("\xEF\xBB\xBF"
              "Ann",
              "\xEF\xBB\xBF")});
    EXPECT_EQ(shown()[0], marked);
    EXPECT_EQ(shown()[1], QStringLiteral("\uFEFF"));

    // Editing another field stores the marked ones untouched; retyping one keeps what is typed.
    click(form_->editButton);
    typeInto(form_->entryBoxes[3], QStringLiteral("Oslo"));
    typeInto(form_->entryBoxes[2], QStringLiteral("\uFEFF1 Main St"));
    click(form_->doneButton);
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
    // Add says there is no book and opens nothing; should the boxes be open all the same (some
    // other way), what is typed into them stays.
    click(form_->addButton);
    ASSERT_EQ(messages_.shown.size(), 2);
    ASSERT_EQ(editingSurface(), 0);
    for (QLineEdit *box : form_->entryBoxes)
        box->setEnabled(true);
    form_->doneButton->setEnabled(true);

    typeInto(form_->entryBoxes[0], QStringLiteral("Ann"));
    typeInto(form_->entryBoxes[3], QStringLiteral("Oslo"));
    ASSERT_EQ(messages_.shown.size(), 3);
    EXPECT_TRUE(messages_.shown[2].prompt.startsWith(QStringLiteral("No address book is open.")))
        << messages_.shown[2].prompt.toStdString();
    EXPECT_EQ(messages_.shown[2].title, QStringLiteral("Address Book"));
    EXPECT_EQ(shown(), texts({"Ann", "", "", "Oslo", ""}));
    EXPECT_EQ(form_->binding()->text(0), QStringLiteral("Ann"));
}

} // namespace

namespace {

// The two ways a window is left with no book: a folder named as the book, and a file that is no
// address book. Both leave the window open after the message.
struct NoBookCase {
    const char *name;
    std::function<QString(TempDir &)> make; // returns the book's name
};

const NoBookCase kNoBook[] = {
    {"a folder given as the book",
     [](TempDir &dir) {
         QDir().mkpath(dir.path(QStringLiteral("somefolder")));
         return dir.path(QStringLiteral("somefolder"));
     }},
    {"a file that is no address book",
     [](TempDir &dir) { return dir.write(QStringLiteral("notes.mdb"), "just some notes\n"); }},
};

} // namespace

// With no book open nothing can be typed that has nowhere to go: Add and Edit are refused
// before the boxes and Done open, and they stay disabled.
TEST_F(EditingOnForm, WithNoBookAddAndEditAreRefusedAndTheBoxesAndDoneStayDisabled)
{
    for (const NoBookCase &c : kNoBook) {
        SCOPED_TRACE(c.name);
        messages_.shown.clear();
        auto form = std::make_unique<MainWindow>(messages_);
        form->setProgramEnder([this] { ++programEnds_; });
        form->navigator->setDatabaseName(c.make(dir_));
        form->showModeless();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        settle();
        ASSERT_EQ(messages_.shown.size(), 1); // OK on why the book did not open
        ASSERT_FALSE(form->navigator->isOpen());
        for (QPushButton *command : {form->addButton, form->editButton}) {
            SCOPED_TRACE(command->objectName().toStdString());
            messages_.shown.clear();
            click(command);
            ASSERT_EQ(messages_.shown.size(), 1);
            EXPECT_TRUE(messages_.shown[0].prompt.startsWith(QStringLiteral("No address book is open.")))
                << messages_.shown[0].prompt.toStdString();
            EXPECT_FALSE(form->doneButton->isEnabled());
            for (QLineEdit *box : form->entryBoxes)
                EXPECT_FALSE(box->isEnabled());
        }
        // A key typed at a box goes nowhere, as the box takes none.
        QTest::keyClicks(form->entryBoxes[0], QStringLiteral("Ann"));
        EXPECT_EQ(form->entryBoxes[0]->text(), QString());
    }
}

// Should text ever stand typed in the boxes with no book to hold it (the boxes opened by some
// other way), the ending keeps it in a card, as it keeps an entry a book refuses: File, Exit and
// the close box say where, a signal's ending writes it without a word on the screen.
TEST_F(EditingOnForm, TextTypedWithNoBookIsKeptInACardAtTheEnding)
{
    const struct {
        const char *name;
        std::function<void(MainWindow &)> end;
        bool asked;
    } endings[] = {
        {"File, Exit", [](MainWindow &w) { w.exitAction->trigger(); }, true},
        {"the close box or Alt+F4", [](MainWindow &w) { w.close(); }, true},
        {"SIGTERM", [](MainWindow &w) { w.requestExit(); }, false},
    };
    for (const auto &e : endings) {
        SCOPED_TRACE(e.name);
        const QString folder = dir_.path(QStringLiteral("state-%1").arg(&e - endings));
        messages_.shown.clear();
        programEnds_ = 0;
        auto form = std::make_unique<MainWindow>(messages_);
        form->setProgramEnder([this] { ++programEnds_; });
        form->setRecoveryFolder(folder);
        form->navigator->setDatabaseName(kNoBook[0].make(dir_));
        form->showModeless();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QApplication::setActiveWindow(form.get());
        settle();
        messages_.shown.clear();
        for (QWidget *w : {static_cast<QWidget *>(form->doneButton), static_cast<QWidget *>(form->entryBoxes[0]),
                           static_cast<QWidget *>(form->entryBoxes[3])})
            w->setEnabled(true);
        typeInto(form->entryBoxes[0], QStringLiteral("Ann"));
        typeInto(form->entryBoxes[3], QStringLiteral("Oslo"));
        ASSERT_EQ(messages_.shown.size(), 1); // nothing can hold the text: said once
        messages_.shown.clear();

        e.end(*form);
        QTest::qWait(20);

        EXPECT_EQ(programEnds_, 1);
        const QStringList cards = QDir(folder).entryList({QStringLiteral("*.vcf")}, QDir::Files);
        ASSERT_EQ(cards.size(), 1);
        const QString card = QDir(folder).filePath(cards[0]);
        const QByteArray text = TempDir::read(card);
        EXPECT_TRUE(text.contains("FN:Ann\r\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("ADR:;;;Oslo;;;\r\n")) << text.toStdString();
        if (e.asked) {
            ASSERT_EQ(messages_.shown.size(), 1);
            EXPECT_TRUE(messages_.shown[0].prompt.startsWith(QStringLiteral("No address book is open.")))
                << messages_.shown[0].prompt.toStdString();
            EXPECT_TRUE(messages_.shown[0].prompt.contains(quoted(card))) << messages_.shown[0].prompt.toStdString();
        } else {
            EXPECT_TRUE(messages_.shown.isEmpty());
        }
    }
}
