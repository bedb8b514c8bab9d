// The help texts of the four buttons, written into the status panel by real mouse moves.
#include "tests/app/main_window_fixture.h"

#include <QComboBox>

namespace {

using HelpTextsOnForm = MainWindowTest;
using Answer = MessageBox::Answer;

// Each test opens the window, moves the mouse over its controls and compares the status panel with
// these lists, one string per panel line. The panel keeps its last text until something else
// writes to it, so the order of the moves decides what each check proves.
const QStringList kEdit{QStringLiteral("Click this button to edit"), QStringLiteral("the existing account.  Be sure"),
                        QStringLiteral("to click DONE when finished")};
const QStringList kSearch{QStringLiteral("Click the button to find"), QStringLiteral("a specific account")};
const QStringList kAdd{QStringLiteral("Click this button"),    QStringLiteral("to add an account."),
                       QStringLiteral("Press it then"),        QStringLiteral("enter the appropriate"),
                       QStringLiteral("data. When Finished,"), QStringLiteral("click DONE")};
// The comparison is exact, so the space at the end of the first line counts.
const QStringList kDelete{QStringLiteral("Click this button to delete "),
                          QStringLiteral("the data currently displayed")};

// The point is in the widget's own coordinates. It should not be (0, 0), which QTest takes as a
// null point and replaces with the widget's centre. Events are processed here so that callers can
// read the panel at once.
void moveOver(QWidget *widget, QPoint at = {5, 5})
{
    QTest::mouseMove(widget, at);
    QCoreApplication::processEvents();
}

TEST_F(HelpTextsOnForm, EachButtonReplacesThePanelWithItsOwnLines)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann")}));
    EXPECT_TRUE(form_->statusPanel->lines().isEmpty());
    form_->searchButton->setEnabled(true);
    // Going from Add to Delete replaces six lines with two, and from Search back to Add two with
    // six, so lines left over or cut off would show.
    const struct {
        QPushButton *button;
        const QStringList &lines;
    } cases[] = {{form_->addButton, kAdd},
                 {form_->deleteButton, kDelete},
                 {form_->editButton, kEdit},
                 {form_->searchButton, kSearch},
                 {form_->addButton, kAdd}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        moveOver(c.button);
        EXPECT_EQ(form_->statusPanel->lines(), c.lines);
        EXPECT_EQ(form_->statusPanel->accessibleDescription(), c.lines.join(u'\n'));
        moveOver(c.button, {9, 9}); // every movement writes the same text again
        EXPECT_EQ(form_->statusPanel->lines(), c.lines);
    }
}

TEST_F(HelpTextsOnForm, PlacesWithoutAHelpTextLeaveTheLastOne)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann")}));
    click(form_->addButton); // Done becomes enabled: it still has no help text
    // Moving over Delete after the click sets a known text, whatever the click itself left in the
    // panel.
    moveOver(form_->deleteButton);
    for (QWidget *elsewhere : std::initializer_list<QWidget *>{
             form_->doneButton, form_->entryBoxes[0], form_->criterionList, form_->navigator, form_->centralWidget()}) {
        SCOPED_TRACE(elsewhere->objectName().toStdString());
        moveOver(elsewhere, {2, 2});
        EXPECT_EQ(form_->statusPanel->lines(), kDelete);
    }
}

TEST_F(HelpTextsOnForm, ADisabledSearchButtonWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann")}));
    moveOver(form_->editButton);
    ASSERT_FALSE(form_->searchButton->isEnabled());
    // The second move goes to another point, so there is also movement within the disabled button.
    moveOver(form_->searchButton);
    moveOver(form_->searchButton, {20, 10});
    EXPECT_EQ(form_->statusPanel->lines(), kEdit);

    // Focus on the criterion list enables Search, and the same move then writes its text.
    form_->criterionList->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    moveOver(form_->searchButton);
    EXPECT_EQ(form_->statusPanel->lines(), kSearch);
}

TEST_F(HelpTextsOnForm, AHelpTextReplacesASearchCountAndASearchCountAHelpText)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann", "", "", "Rome"), row("Bob", "", "", "Rome")}));
    form_->criterionList->setFocus(Qt::TabFocusReason);
    // Counting from 0, entry 3 is City, the field that holds Rome in both rows.
    form_->criterionList->setCurrentIndex(3);
    form_->keywordBox->setText(QStringLiteral("Rome"));
    moveOver(form_->searchButton);
    // The answer has to be in place before the click that runs the search.
    messages_.script({Answer::No});
    click(form_->searchButton);
    const QStringList count{QStringLiteral("City Rome"), QStringLiteral("Number of Matches:  2")};
    // With the size check below, this proves the count stands alone: both rows match, giving 2,
    // and no help line remains.
    EXPECT_EQ(form_->statusPanel->lines().mid(0, 2), count);
    EXPECT_EQ(form_->statusPanel->lines().size(), 2);

    moveOver(form_->deleteButton);
    EXPECT_EQ(form_->statusPanel->lines(), kDelete);
}

} // namespace
