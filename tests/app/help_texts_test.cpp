// The help texts of the four buttons, written into the status panel by real mouse moves.
#include "tests/app/form1_fixture.h"

#include <QComboBox>

namespace {

using HelpTextsOnForm = MainWindowTest;
using Answer = MessageBox::Answer;

const QStringList kEdit{QStringLiteral("Click this button to edit"), QStringLiteral("the existing account.  Be sure"),
                        QStringLiteral("to click DONE when finished")};
const QStringList kSearch{QStringLiteral("Click the button to find"), QStringLiteral("a specific account")};
const QStringList kAdd{QStringLiteral("Click this button"),    QStringLiteral("to add an account."),
                       QStringLiteral("Press it then"),        QStringLiteral("enter the appropriate"),
                       QStringLiteral("data. When Finished,"), QStringLiteral("click DONE")};
const QStringList kDelete{QStringLiteral("Click this button to delete "),
                          QStringLiteral("the data currently displayed")};

void moveOver(QWidget *widget, QPoint at = {5, 5})
{
    QTest::mouseMove(widget, at);
    QCoreApplication::processEvents();
}

TEST_F(HelpTextsOnForm, EachButtonReplacesThePanelWithItsOwnLines)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann")}));
    EXPECT_TRUE(form_->Picture1->lines().isEmpty());
    form_->cmdSearch->setEnabled(true);
    const struct {
        QPushButton *button;
        const QStringList &lines;
    } cases[] = {{form_->Command2, kAdd},
                 {form_->Command3, kDelete},
                 {form_->cmdEdit, kEdit},
                 {form_->cmdSearch, kSearch},
                 {form_->Command2, kAdd}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        moveOver(c.button);
        EXPECT_EQ(form_->Picture1->lines(), c.lines);
        EXPECT_EQ(form_->Picture1->accessibleDescription(), c.lines.join(u'\n'));
        moveOver(c.button, {9, 9}); // every movement writes the same text again
        EXPECT_EQ(form_->Picture1->lines(), c.lines);
    }
}

TEST_F(HelpTextsOnForm, PlacesWithoutAHelpTextLeaveTheLastOne)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann")}));
    click(form_->Command2); // Done becomes enabled: it still has no help text
    moveOver(form_->Command3);
    for (QWidget *elsewhere : std::initializer_list<QWidget *>{form_->Command4, form_->Text1[0], form_->Combo1,
                                                               form_->datAddressBook, form_->centralWidget()}) {
        SCOPED_TRACE(elsewhere->objectName().toStdString());
        moveOver(elsewhere, {2, 2});
        EXPECT_EQ(form_->Picture1->lines(), kDelete);
    }
}

TEST_F(HelpTextsOnForm, ADisabledSearchButtonWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann")}));
    moveOver(form_->cmdEdit);
    ASSERT_FALSE(form_->cmdSearch->isEnabled());
    moveOver(form_->cmdSearch);
    moveOver(form_->cmdSearch, {20, 10});
    EXPECT_EQ(form_->Picture1->lines(), kEdit);

    form_->Combo1->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    moveOver(form_->cmdSearch);
    EXPECT_EQ(form_->Picture1->lines(), kSearch);
}

TEST_F(HelpTextsOnForm, AHelpTextReplacesASearchCountAndASearchCountAHelpText)
{
    ASSERT_NO_FATAL_FAILURE(open({row("Ann", "", "", "Rome"), row("Bob", "", "", "Rome")}));
    form_->Combo1->setFocus(Qt::TabFocusReason);
    form_->Combo1->setCurrentIndex(3);
    form_->txtSearch->setText(QStringLiteral("Rome"));
    moveOver(form_->cmdSearch);
    messages_.script({Answer::No});
    click(form_->cmdSearch);
    const QStringList count{QStringLiteral("City Rome"), QStringLiteral("Number of Matches:  2")};
    EXPECT_EQ(form_->Picture1->lines().mid(0, 2), count);
    EXPECT_EQ(form_->Picture1->lines().size(), 2);

    moveOver(form_->Command3);
    EXPECT_EQ(form_->Picture1->lines(), kDelete);
}

} // namespace
