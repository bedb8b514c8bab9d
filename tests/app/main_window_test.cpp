// The start-up sequence and the main window as a user meets them: the splash window giving way
// to the main window, the layout and initial state of the controls, browsing with the
// navigator, and the ways out.
#include "app/splash_window.h"
#include "records/sqlite/sqlite_handle.h"
#include "tests/app/main_window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Follows the start-up with the splash's own interval of three seconds. The main window is built
// first but not loaded, and loading begins when the timer's callback calls showModeless().
TEST_F(MainWindowTest, SplashGivesWayToTheLoadedMainWindowOnce)
{
    makeBook(book(), {row("Ada", "Lovelace", "12 St James's Square", "London", "SW1"), row("Alan", "Turing")});
    MainWindow form(messages_);
    // The way out is turned into a counter, so that closing a window is counted and does not end
    // the test program.
    form.setProgramEnder([this] { ++programEnds_; });

    int shows = 0;
    // It starts as true so that a callback that never ran would fail the check below. The callback
    // overwrites it with what was visible at the moment it was called.
    bool anyWindowVisibleWhileLoading = true;
    // The callback is handed to the splash's constructor and so cannot use the finished object
    // directly. It goes through this pointer, which is set before the splash is shown and
    // therefore before its timer can fire.
    SplashWindow *splashSeen = nullptr;
    SplashWindow splash([&] {
        ++shows;
        anyWindowVisibleWhileLoading = splashSeen->isVisible() || form.isVisible();
        form.showModeless();
    });
    splashSeen = &splash;
    splash.showCentred();

    EXPECT_TRUE(splash.isVisible());
    EXPECT_FALSE(form.isLoaded());
    EXPECT_TRUE(splash.showMainTimer->isActive());
    EXPECT_EQ(splash.showMainTimer->interval(), 3000);

    // Nothing happens well before the three seconds are up, even when the splash is covered.
    QTest::qWait(2000);
    EXPECT_EQ(shows, 0);
    EXPECT_TRUE(splash.isVisible());

    // Two of the three seconds have passed by now, so about one is left. The longer limit allows
    // for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }, 3000));
    EXPECT_EQ(shows, 1);
    // When the callback runs, the splash is already hidden and the main window is not yet shown,
    // so the two are not on screen together.
    EXPECT_FALSE(anyWindowVisibleWhileLoading);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splash.showMainTimer->isActive());

    // The load handler ran, the record source opened on the first entry, Add has the focus.
    EXPECT_TRUE(form.isLoaded());
    EXPECT_EQ(shownEntry(form), QStringList({"Ada", "Lovelace", "12 St James's Square", "London", "SW1"}));
    // The application has a focus widget only while one of its windows is active, so activation is
    // awaited before the focus is checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.addButton);
    EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST_F(MainWindowTest, SplashNeverComesBackOnceTheMainWindowShows)
{
    makeBook(book(), {row("Ada", "Lovelace")});
    MainWindow form(messages_);
    form.setProgramEnder([this] { ++programEnds_; });
    // A short interval keeps the test quick and makes room for many more periods. The wait below
    // lasts 10 * 50 = 500 milliseconds, in which a repeating timer would have fired again several
    // times.
    constexpr std::chrono::milliseconds interval{50};
    int shows = 0;
    SplashWindow splash(
        [&] {
            ++shows;
            form.showModeless();
        },
        interval);
    EXPECT_EQ(splash.showMainTimer->interval(), interval.count());
    splash.showCentred();

    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }, 2000));
    // Many intervals later it has still fired once.
    QTest::qWait(static_cast<int>(10 * interval.count()));
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splash.showMainTimer->isActive());
    EXPECT_EQ(shownEntry(form), QStringList({"Ada", "Lovelace", "", "", ""}));
    EXPECT_TRUE(messages_.shown.isEmpty());
}

// The splash keeps its normal interval here, and none of the attempts below takes long enough for
// the timer to matter. The callback is empty because no main window is involved.
TEST_F(MainWindowTest, SplashCannotBeClosedAndIgnoresKeys)
{
    SplashWindow splash([] {});
    splash.showCentred();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::SplashScreen)); // no task-bar button

    // The result of close() tells whether the window accepted the request. False means it was
    // refused, so the start-up cannot be cut short from the splash.
    EXPECT_FALSE(splash.close());
    QTest::keyClick(&splash, Qt::Key_Escape);
    QTest::keyClick(&splash, Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(&splash, Qt::Key_Return);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(splash.showMainTimer->isActive());

    // The picture and the label that holds it have the same size, so the picture is neither scaled
    // nor cut off.
    EXPECT_EQ(splash.picture->pixmap().size(), QSize(521, 178));
    EXPECT_EQ(splash.picture->size(), QSize(521, 178));
    EXPECT_EQ(splash.titleLabel->text(), "Please Wait....Loading Database");
    // Inside the thin frame the window is 8925 x 5580 twips.
    EXPECT_EQ(splash.contentsRect().size(), QSize(595, 372));
}

// Place and size of each control in twips, relative to the area below the menu bar (or to
// the search frame for its children), as the window was drawn.
struct Placement {
    QWidget *control;
    int left, top, width, height;
};

TEST_F(MainWindowTest, ControlsSitWhereTheLayoutPutsThem)
{
    auto form = showForm();
    const Placement table[] = {
        {form->searchFrame, 360, 240, 7815, 1695},    {form->keywordBox, 3600, 480, 3255, 285},
        {form->keywordCaption, 3600, 240, 2775, 255}, {form->criterionCaption, 3600, 840, 3015, 255},
        {form->criterionList, 3600, 1080, 3255, 315}, {form->searchButton, 1080, 480, 1815, 615},
        {form->navigator, 2400, 2400, 2385, 345},     {form->entryBoxes[0], 1800, 3075, 3495, 285},
        {form->entryBoxes[1], 1800, 3555, 3495, 285}, {form->entryBoxes[2], 1800, 4035, 3495, 285},
        {form->entryBoxes[3], 1800, 4515, 3495, 285}, {form->entryBoxes[4], 1800, 4995, 3495, 285},
        {form->doneButton, 120, 3120, 615, 2175},     {form->statusPanel, 6120, 3000, 2535, 2295},
        {form->addButton, 1515, 5520, 1215, 495},     {form->deleteButton, 2925, 5520, 1215, 495},
        {form->editButton, 4320, 5520, 1215, 495},
    };
    // At 96 dots per inch a pixel is 15 twips, and each number in the table divides evenly by 15.
    // The navigator, for example, at 2400, 2400 with a size of 2385 by 345 twips, must lie at 160,
    // 160 and measure 159 by 23 pixels.
    for (const Placement &p : table) {
        SCOPED_TRACE(p.control->objectName().toStdString());
        EXPECT_EQ(p.control->geometry(), QRect(p.left / 15, p.top / 15, p.width / 15, p.height / 15));
    }

    // The area below the menu bar holds every control whole (the top line runs to its edge).
    QWidget *client = form->centralWidget();
    EXPECT_EQ(client->size(), QSize(591, 425));
    // The menu bar's height is added on top of the client area. A menu bar of another height must
    // make the window taller, not squeeze the controls.
    EXPECT_EQ(form->height(), client->height() + form->menuWidget()->height());
    // Only direct children are taken, because a widget's geometry is relative to its parent. Those
    // inside the search frame are placed relative to the frame and cannot be compared with the
    // client's rectangle.
    for (QWidget *w : client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w == form->menuLine)
            continue;
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(client->rect().contains(w->geometry()));
    }

    // The captions end just left of their boxes, each naming its box for a screen reader.
    const char *captions[] = {"First Name", "Last Name", "Address", "City", "State / Zip"};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        SCOPED_TRACE(captions[i]);
        EXPECT_EQ(form->entryCaptions[i]->text(), captions[i]);
        // QRect::right() is the last column inside the rectangle, so one is added to get the edge.
        // The captions end at 1695 / 15 = 113 and the boxes begin at 1800 / 15 = 120, which leaves
        // a gap of 7 pixels.
        EXPECT_EQ(form->entryCaptions[i]->geometry().right() + 1, 1695 / 15);
        EXPECT_EQ(form->entryCaptions[i]->buddy(), form->entryBoxes[i]);
        // A caption narrower than its size hint would have its text cut off.
        EXPECT_GE(form->entryCaptions[i]->width(), form->entryCaptions[i]->sizeHint().width());
        // A QLineEdit stops at 32767 characters unless told otherwise. Raising the limit to the
        // largest int keeps a longer stored value from being cut when it is put into the box.
        EXPECT_EQ(form->entryBoxes[i]->maxLength(), std::numeric_limits<int>::max());
    }

    // The window cannot be resized, minimized or maximized.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(form->windowTitle(), "Address Book Database");
}

// Runs without a prepared book, so these are the states on the first start in an empty folder.
// Done and Search are disabled along with the entry boxes until an action of the user enables
// them.
TEST_F(MainWindowTest, StartsWithTheInitialStatesMenuAndCriteria)
{
    auto form = showForm();
    const struct {
        QWidget *control;
        QString caption;
        bool enabled;
    } controls[] = {
        {form->addButton, "&Add", true},    {form->deleteButton, "&Delete", true},  {form->editButton, "Ed&it", true},
        {form->doneButton, "&Done", false}, {form->searchButton, "&Search", false},
    };
    for (const auto &c : controls) {
        SCOPED_TRACE(c.caption.toStdString());
        EXPECT_EQ(qobject_cast<QPushButton *>(c.control)->text(), c.caption);
        EXPECT_EQ(c.control->isEnabled(), c.enabled);
    }
    for (QLineEdit *box : form->entryBoxes)
        EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(form->searchFrame->title(), "Search The Database");
    EXPECT_EQ(form->navigator->caption(), "Address Book");

    QStringList menu;
    // Each item is written as its object name and its text, so one comparison covers names,
    // captions with their access keys, and order.
    for (QAction *item : form->fileMenu->actions())
        menu << item->objectName() + '=' + item->text();
    EXPECT_EQ(menu, QStringList({"mnuSetup=Print &Font", "mnuPrintall=Print &All Entries", "mnuPrint=&Print Entry",
                                 "mnuExit=&Exit"}));
    EXPECT_EQ(form->fileMenu->title(), "&File");

    QStringList criteria;
    for (int i = 0; i < form->criterionList->count(); ++i)
        criteria << form->criterionList->itemText(i);
    EXPECT_EQ(criteria, QStringList({"First Name", "Last Name", "Address", "City", "State / Zip"}));
    EXPECT_EQ(form->criterionList->currentText(), "Please Select a Criteria");
}

TEST_F(MainWindowTest, TabWalksTheControlsInTheirOrder)
{
    auto form = showForm();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_EQ(QApplication::focusWidget(), form->addButton);

    // Search is disabled until the criterion list has had the focus; then it joins the cycle.
    const QWidget *expected[] = {form->deleteButton, form->statusPanel,  form->editButton, form->criterionList,
                                 form->keywordBox,   form->searchButton, form->addButton};
    for (const QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), next) << QApplication::focusWidget()->objectName().toStdString();
    }

    // Enabled, the boxes and the other disabled controls take their places in the cycle.
    for (QWidget *w : {static_cast<QWidget *>(form->entryBoxes[0]), static_cast<QWidget *>(form->entryBoxes[1]),
                       static_cast<QWidget *>(form->entryBoxes[2]), static_cast<QWidget *>(form->entryBoxes[3]),
                       static_cast<QWidget *>(form->entryBoxes[4]), static_cast<QWidget *>(form->doneButton),
                       static_cast<QWidget *>(form->searchButton)})
        w->setEnabled(true);
    // The full cycle has 13 controls, and the first is repeated at the end to show that it closes.
    const QWidget *full[] = {form->entryBoxes[0], form->entryBoxes[1], form->entryBoxes[2], form->entryBoxes[3],
                             form->entryBoxes[4], form->addButton,     form->deleteButton,  form->statusPanel,
                             form->doneButton,    form->editButton,    form->criterionList, form->keywordBox,
                             form->searchButton,  form->entryBoxes[0]};
    // The walk starts on the last entry box. One Tab from it must reach Add at index 5, where the
    // loop begins, and the final comparison finds the first entry box again.
    form->entryBoxes[4]->setFocus();
    QTest::keyClick(form->entryBoxes[4], Qt::Key_Tab);
    for (std::size_t i = 5; i < std::size(full); ++i) {
        ASSERT_EQ(QApplication::focusWidget(), full[i]) << QApplication::focusWidget()->objectName().toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

TEST_F(MainWindowTest, NavigatorBrowsesTheBook)
{
    makeBook(book(), {row("Ada"), row("Alan"), row("Grace", "<null>", "", "Arlington")});
    auto form = showForm();
    // Hides the fixture's click() within this test. It returns the first name through the binding,
    // which first catches up with the cursor, so the queued refresh need not run before the
    // comparison.
    auto click = [&](DataControl::Step step) {
        QTest::mouseClick(form->navigator->button(step), Qt::LeftButton);
        return form->binding()->text(0);
    };
    EXPECT_EQ(form->binding()->text(0), "Ada");
    EXPECT_EQ(click(DataControl::Step::Next), "Alan");
    EXPECT_EQ(click(DataControl::Step::Last), "Grace");
    EXPECT_EQ(shownEntry(*form), QStringList({"Grace", "", "", "Arlington", ""})); // Null shows as empty
    EXPECT_EQ(click(DataControl::Step::Next), "Grace");                            // stays on the last
    EXPECT_EQ(click(DataControl::Step::Previous), "Alan");
    EXPECT_EQ(click(DataControl::Step::First), "Ada");
    EXPECT_EQ(click(DataControl::Step::Previous), "Ada"); // stays on the first

    // Past the end, where a search leaves the cursor, a step keeps the last entry.
    Recordset &rs = form->navigator->recordset();
    // These two moves put the cursor past the last entry without using the buttons, which stop at
    // the ends themselves.
    rs.moveLast();
    rs.moveNext();
    EXPECT_EQ(click(DataControl::Step::Next), "Grace");

    const char *names[] = {"First", "Previous", "Next", "Last"};
    // The cast relies on the order of DataControl::Step: First, Previous, Next and Last are 0 to
    // 3. Reordering the enumeration would pair the names with the wrong buttons.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form->navigator->button(static_cast<DataControl::Step>(i))->accessibleName(), names[i]);
    EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST_F(MainWindowTest, NavigatorKeysStepFromWhereverTheFocusIs)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ada"), row("Alan"), row("Grace"), row("Linus")}));
    // Each key starts from Alan, the second of four entries. A page key moves one step, to Grace
    // or Ada, and with Ctrl it goes to the end of the book on that side, Linus or Ada.
    const struct {
        QKeyCombination key;
        const char *shows; // from the second entry
    } keys[] = {
        {Qt::Key_PageDown, "Grace"},
        {Qt::Key_PageUp, "Ada"},
        {Qt::ControlModifier | Qt::Key_PageDown, "Linus"},
        {Qt::ControlModifier | Qt::Key_PageUp, "Ada"},
    };
    // Every control that takes the focus while browsing, the criterion list's box included.
    form_->criterionList->setFocus(Qt::TabFocusReason); // which enables Search
    // The focus event enables Search. Without that, the Search button in the list below could not
    // take the focus and the assertion on it would fail.
    settle();
    QWidget *focusable[] = {form_->addButton,     form_->deleteButton, form_->statusPanel, form_->editButton,
                            form_->criterionList, form_->keywordBox,   form_->searchButton};
    for (QWidget *focus : focusable) {
        for (const auto &k : keys) {
            SCOPED_TRACE(focus->objectName().toStdString() + " " + QKeySequence(k.key).toString().toStdString());
            // First and then Next bring the cursor to the second entry whatever the previous key
            // did. The focus is set after these clicks, so they cannot take it from the control
            // under test.
            QTest::mouseClick(form_->navigator->button(DataControl::Step::First), Qt::LeftButton);
            QTest::mouseClick(form_->navigator->button(DataControl::Step::Next), Qt::LeftButton);
            focus->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), focus);
            QTest::keyClick(focus, k.key.key(), k.key.keyboardModifiers());
            EXPECT_EQ(form_->binding()->text(0), QString::fromUtf8(k.shows));
            // The key moves the cursor of the book and leaves the focus alone, so a user can go on
            // from the same control.
            EXPECT_EQ(QApplication::focusWidget(), focus);
        }
    }
    EXPECT_TRUE(messages_.shown.isEmpty());

    // From a box being edited, the key stores the entry first, as the arrows do.
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        SCOPED_TRACE(i);
        // Goes back to the first entry, because the previous pass ended on the second.
        QTest::keyClick(form_->editButton, Qt::Key_PageUp, Qt::ControlModifier);
        click(form_->editButton);
        typeInto(form_->entryBoxes[i], QStringLiteral("Typed %1").arg(i));
        QTest::keyClick(form_->entryBoxes[i], Qt::Key_PageDown);
        // Showing the second entry proves that the key both stored the edit and moved on. A key
        // swallowed by the box would have left the first entry here.
        EXPECT_EQ(form_->binding()->text(0), QStringLiteral("Alan"));
        click(form_->doneButton);
    }
    // Each pass edits one field of the same entry, so all five typed texts together show that no
    // pass lost what an earlier one had stored.
    EXPECT_EQ(readBook(book())[0], row("Typed 0", "Typed 1", "Typed 2", "Typed 3", "Typed 4"));
    EXPECT_TRUE(messages_.shown.isEmpty());

    // Named where the arrows are described.
    const QString named[] = {QStringLiteral("Ctrl+PgUp"), QStringLiteral("PgUp"), QStringLiteral("PgDown"),
                             QStringLiteral("Ctrl+PgDown")};
    for (int i = 0; i < 4; ++i) {
        const QAbstractButton *arrow = form_->navigator->button(static_cast<DataControl::Step>(i));
        EXPECT_TRUE(arrow->toolTip().endsWith(QStringLiteral("(%1)").arg(named[i]))) << arrow->toolTip().toStdString();
        EXPECT_TRUE(arrow->accessibleDescription().endsWith(named[i])) << arrow->accessibleDescription().toStdString();
    }
}

TEST_F(MainWindowTest, AnEntryDeletedByAnotherCopyIsSkippedWithoutAMessage)
{
    makeBook(book(), {row("Ada"), row("Alan"), row("Grace")});
    auto form = showForm();
    // The entry is deleted straight in the file while the window is open on the first entry, so
    // the window learns of it no sooner than its next step.
    sqlOn(book(), "DELETE FROM Addresses WHERE FirstName = 'Alan'");
    // Past the millisecond in which the record source takes what it read as current.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QTest::mouseClick(form->navigator->button(DataControl::Step::Next), Qt::LeftButton);
    settle();
    // Next passes over the deleted Alan to Grace, and Previous then goes from Grace to Ada, so the
    // gap is skipped in both directions.
    EXPECT_EQ(shownEntry(*form).front(), QStringLiteral("Grace"));
    QTest::mouseClick(form->navigator->button(DataControl::Step::Previous), Qt::LeftButton);
    settle();
    EXPECT_EQ(shownEntry(*form).front(), QStringLiteral("Ada"));
    EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST_F(MainWindowTest, ABookInUseAtStartIsSaidToBeAndOpensAtTheNextClickOnceFree)
{
    makeBook(book(), {row("Ada"), row("Alan"), row("Grace")});
    sqlite3 *raw = nullptr;
    // The create flag is left out, so a wrong path fails here and does not silently make a second,
    // empty file.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(book()).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    SqliteDb otherProgram(raw);
    // An exclusive transaction on this second connection holds the file's lock. It has to begin
    // before the window is shown, so that the window's first attempt to open the book meets it.
    execute(raw, "BEGIN EXCLUSIVE", {});
    auto form = showForm();
    settle();
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_TRUE(messages_.shown[0].prompt.contains(QLatin1String("in use by another program")))
        << messages_.shown[0].prompt.toStdString();
    execute(raw, "ROLLBACK", {});
    QTest::mouseClick(form->navigator->button(DataControl::Step::Next), Qt::LeftButton);
    settle();
    // The first click after the lock is gone is used up by opening the book, which shows the first
    // entry. Had it also stepped, Alan would be here; it takes the second click to reach him.
    EXPECT_EQ(shownEntry(*form).front(), QStringLiteral("Ada"));
    QTest::mouseClick(form->navigator->button(DataControl::Step::Next), Qt::LeftButton);
    settle();
    EXPECT_EQ(shownEntry(*form).front(), QStringLiteral("Alan"));
    // The count is still the one message from the start, so the late opening succeeds without
    // saying anything.
    EXPECT_EQ(messages_.shown.size(), 1);
}

// Not only a step: any command tries the book that was in use again (here Add), and a paint
// never does.
TEST_F(MainWindowTest, ABookInUseAtStartOpensAtTheNextAddOnceFreeAndNotWhilePainting)
{
    makeBook(book(), {row("Ada")});
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(book()).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    SqliteDb otherProgram(raw);
    execute(raw, "BEGIN EXCLUSIVE", {});
    auto form = showForm();
    settle();
    ASSERT_EQ(messages_.shown.size(), 1);
    execute(raw, "ROLLBACK", {});
    // repaint() paints at once. The book is free by now, so an attempt made while painting would
    // succeed and be noticed in the next check.
    form->repaint();
    settle();
    EXPECT_FALSE(form->navigator->isOpen());
    QTest::mouseClick(form->addButton, Qt::LeftButton);
    settle();
    EXPECT_TRUE(form->navigator->isOpen());
    // One click on Add both opens the book and starts the new entry, so the user need not press it
    // twice.
    EXPECT_EQ(form->navigator->recordset().editMode(), Recordset::EditMode::Adding);
    EXPECT_EQ(messages_.shown.size(), 1);
}

TEST_F(MainWindowTest, AnEmptyFolderGetsANewEmptyBook)
{
    // No book is made beforehand. Showing the window is enough to create the file in the working
    // directory.
    auto form = showForm();
    EXPECT_TRUE(QFile::exists(book()));
    EXPECT_EQ(shownEntry(*form), QStringList({"", "", "", "", ""}));
    QTest::mouseClick(form->navigator->button(DataControl::Step::Next), Qt::LeftButton);
    EXPECT_TRUE(messages_.shown.isEmpty()); // browsing an empty book is not a failure
}

// A window opened on an empty book shows another copy's additions at the next move, as one on a
// book that had entries does: every arrow and every key of the navigator.
TEST_F(MainWindowTest, AnEmptyBookShowsWhatAnotherCopyAddsAtTheNextMove)
{
    const struct {
        const char *name;
        std::function<void(MainWindow &)> step;
        const char *shows;
    } steps[] = {
        {"Next arrow",
         [](MainWindow &w) { QTest::mouseClick(w.navigator->button(DataControl::Step::Next), Qt::LeftButton); }, "Ada"},
        {"Previous arrow",
         [](MainWindow &w) { QTest::mouseClick(w.navigator->button(DataControl::Step::Previous), Qt::LeftButton); },
         "Ada"},
        {"First arrow",
         [](MainWindow &w) { QTest::mouseClick(w.navigator->button(DataControl::Step::First), Qt::LeftButton); },
         "Ada"},
        {"Last arrow",
         [](MainWindow &w) { QTest::mouseClick(w.navigator->button(DataControl::Step::Last), Qt::LeftButton); },
         "Alan"},
        {"Page Down", [](MainWindow &w) { QTest::keyClick(w.addButton, Qt::Key_PageDown); }, "Ada"},
        {"Page Up", [](MainWindow &w) { QTest::keyClick(w.addButton, Qt::Key_PageUp); }, "Ada"},
        {"Ctrl+Page Up", [](MainWindow &w) { QTest::keyClick(w.addButton, Qt::Key_PageUp, Qt::ControlModifier); },
         "Ada"},
        {"Ctrl+Page Down", [](MainWindow &w) { QTest::keyClick(w.addButton, Qt::Key_PageDown, Qt::ControlModifier); },
         "Alan"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        QFile::remove(book());
        ASSERT_NO_FATAL_FAILURE(open({}));
        s.step(*form_); // a move on the empty book shows the empty boxes
        EXPECT_EQ(shownEntry(*form_), QStringList({"", "", "", "", ""}));
        sqlOn(book(), "INSERT INTO Addresses (FirstName) VALUES ('Ada'), ('Alan')");
        // Past the millisecond in which the record source takes what it read as current.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        s.step(*form_);
        settle();
        EXPECT_EQ(shown().front(), QString::fromUtf8(s.shows));
        EXPECT_TRUE(messages_.shown.isEmpty())
            << (messages_.shown.isEmpty() ? "" : messages_.shown[0].prompt.toStdString());
        form_.reset();
    }
}

TEST_F(MainWindowTest, AFileThatIsNoBookIsRefusedAndTheWindowStillOpens)
{
    // The text is kept in a variable so that the file can be compared with it byte for byte, once
    // after the refusal and once after the program ends.
    const QByteArray junk("just some notes, not an address book\n");
    dir_.write(QStringLiteral("Addresses.mdb"), junk);
    auto form = showForm();

    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_TRUE(messages_.shown[0].prompt.contains("Addresses.mdb"));
    EXPECT_EQ(messages_.shown[0].title, "Address Book");
    EXPECT_EQ(messages_.shown[0].buttons, MessageBox::Buttons::Ok);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(TempDir::read(book()), junk);

    // Every later use of the record source says there is no book, and the program goes on.
    QTest::mouseClick(form->navigator->button(DataControl::Step::Last), Qt::LeftButton);
    // The step brings a second message, so a failed start is not reported once and then forgotten.
    EXPECT_EQ(messages_.shown.size(), 2);
    form->exitAction->trigger();
    EXPECT_EQ(programEnds_, 1);
    EXPECT_EQ(TempDir::read(book()), junk);
}

// A book whose view lists entries its table lacks, or whose file is damaged, is said at once in
// the window's words, and again, whole, at every use of the record source: never empty boxes alone.
TEST_F(MainWindowTest, AFalseViewOrADamagedFileIsSaidAndTheWindowStillOpens)
{
    // The message must contain a command that is ready to run, with the full path of the damaged
    // book and that of a new file beside it, so the recovery does not write over the original.
    const QString recovery = QStringLiteral("sqlite3 \"%1\" .recover | sqlite3 \"%2\"")
                                 .arg(book(), dir_.path(QStringLiteral("Addresses (recovered).mdb")));
    const struct {
        const char *name;
        std::function<void()> make;
        QString says;
    } cases[] = {
        {"a view of entries the table lacks",
         [this] {
             makeBook(book(), {row("Ann"), row("Bob")});
             // The two entries have IDs 1 and 2. The replacement view lists them as 11 and 12,
             // which the table does not hold, and these are the numbers the message must name.
             sqlOn(book(), R"(DROP VIEW "Addresses Query"; CREATE VIEW "Addresses Query" AS SELECT ID + 10 AS ID,
                              FirstName, LastName, Address, City, StateOrProvince FROM Addresses)");
         },
         QStringLiteral("The address book \"Addresses.mdb\" was not opened: its view \"Addresses Query\" lists "
                        "entries that its table Addresses does not hold (2 of the 2 it lists: IDs 11 and 12). It was "
                        "left as it was, and opens here once its view lists only entries of its table, as a new "
                        "book's view does.")},
        {"a damaged file",
         [this] {
             // Three thousand entries make the table spread over many pages, so that the page
             // overwritten below lies among them.
             makeBook(book(), std::vector<Row>(3000, row("Ann", "Ash", "1 Long Road Name")));
             QByteArray bytes = TempDir::read(book());
             constexpr qsizetype kPage = 4096;
             // This overwrites bytes 20480 to 24575, the sixth page, with the same number of
             // bytes, so the file keeps its size. The first page with the file header is
             // untouched, so the file still looks like a database and the damage has to be found
             // further in.
             bytes.replace(5 * kPage, kPage, QByteArray(kPage, '\x5a')); // a page of the table's entries
             dir_.write(QStringLiteral("Addresses.mdb"), bytes);
         },
         QStringLiteral("The address book \"Addresses.mdb\" is damaged (database disk image is malformed). It was not "
                        "opened, and was left as it was. To recover its entries into a new file, close the program "
                        "and run: %1")
             .arg(recovery)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(book());
        c.make();
        // The copy is taken after the case has made its file. The comparison at the end of the
        // pass thus checks that neither opening, stepping nor leaving changed a byte.
        const QByteArray before = TempDir::read(book());
        messages_.shown.clear();
        auto form = showForm();
        ASSERT_EQ(messages_.shown.size(), 1);
        EXPECT_EQ(messages_.shown[0].prompt, c.says);
        EXPECT_EQ(shownEntry(*form), QStringList({"", "", "", "", ""}));
        QTest::mouseClick(form->navigator->button(DataControl::Step::Last), Qt::LeftButton);
        ASSERT_EQ(messages_.shown.size(), 2);
        // A later use repeats the full reason after a short opening sentence, so the recovery
        // command is still at hand when the first message has been dismissed.
        EXPECT_EQ(messages_.shown[1].prompt, QStringLiteral("No address book is open. ") + c.says);
        form->exitAction->trigger();
        EXPECT_EQ(TempDir::read(book()), before);
    }
}

TEST_F(MainWindowTest, EveryWayOutEndsTheProgramOnce)
{
    makeBook(book(), {row("Ada")});
    {
        auto form = showForm();
        form->exitAction->trigger();
        EXPECT_EQ(programEnds_, 1);
        // The way out has already run, so triggering it again and then closing the window must
        // leave the counter at 1.
        form->exitAction->trigger();
        form->close();
        EXPECT_EQ(programEnds_, 1); // after the menu item nothing runs the way out again
    }
    {
        auto form = showForm();
        EXPECT_TRUE(form->close()); // the close box is never refused
        // The counter is not reset between the two windows, so 2 means that this window added
        // exactly one.
        EXPECT_EQ(programEnds_, 2);
    }
    EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST_F(MainWindowTest, WhatWasTypedIsKeptWhenTheProgramEnds)
{
    makeBook(book(), {row("Ada", "Lovelace"), row("Alan", "Turing")});
    auto form = showForm();
    // The box is enabled directly, without Edit, so the typing itself has to start the change to
    // the entry.
    form->entryBoxes[1]->setEnabled(true);
    form->entryBoxes[1]->setFocus();
    // With the old name selected, the first key replaces it. Otherwise the typed letters would be
    // added to "Lovelace".
    form->entryBoxes[1]->selectAll();
    QTest::keyClicks(form->entryBoxes[1], "King");
    form->exitAction->trigger();
    EXPECT_EQ(programEnds_, 1);
    // Done was not pressed, so the change reached the file through the way out. The second entry
    // is compared too, to show that it was left alone.
    EXPECT_EQ(readBook(book()), (std::vector<Row>{row("Ada", "King"), row("Alan", "Turing")}));
}

TEST_F(MainWindowTest, ABoxShowsTheEntryAtTheCursorWithoutUpdatingOnEveryMove)
{
    std::vector<Row> rows;
    rows.reserve(2000);
    // Each entry is named by its position counted from 0, so the text in the box tells directly
    // where the cursor is.
    for (int i = 0; i < 2000; ++i)
        rows.push_back(row(QByteArray::number(i).constData()));
    makeBook(book(), rows);
    auto form = showForm();
    // The spy is attached after the window has loaded, so filling the box for the first entry is
    // not counted.
    QSignalSpy updates(form->entryBoxes[0], &QLineEdit::textChanged);

    Recordset &rs = form->navigator->recordset();
    for (int i = 0; i < 1500; ++i)
        rs.moveNext();
    // The moves are made without returning to the event loop, so refreshes can gather into one.
    // This check has to come before the binding is asked for its text, since that call may itself
    // update the box.
    EXPECT_LE(updates.count(), 1); // a walk does not pay a widget update per entry
    // From entry 0, 1500 moves lead to the entry named "1500". The binding catches up with the
    // cursor when asked, although no event has been processed since the moves.
    EXPECT_EQ(form->binding()->text(0), "1500");

    rs.moveLast();
    QCoreApplication::processEvents(); // a repaint or the queued refresh brings the box up to date
    EXPECT_EQ(form->entryBoxes[0]->text(), "1999");
    rs.moveNext();
    EXPECT_EQ(form->binding()->text(0), ""); // past the last entry nothing is shown
}

} // namespace
