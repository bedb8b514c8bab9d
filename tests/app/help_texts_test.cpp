// The help texts of the four buttons, written into the status panel by real mouse moves.
#include "form1_fixture.h"

#include <QComboBox>

namespace {

using HelpTextsOnForm = ShownForm1;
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
    open({row("Ann")});
    EXPECT_TRUE(form->Picture1->lines().isEmpty());
    form->cmdSearch->setEnabled(true);
    const struct {
        QPushButton *button;
        const QStringList &lines;
    } cases[] = {{form->Command2, kAdd},
                 {form->Command3, kDelete},
                 {form->cmdEdit, kEdit},
                 {form->cmdSearch, kSearch},
                 {form->Command2, kAdd}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        moveOver(c.button);
        EXPECT_EQ(form->Picture1->lines(), c.lines);
        EXPECT_EQ(form->Picture1->accessibleDescription(), c.lines.join(u'\n'));
        moveOver(c.button, {9, 9}); // every movement writes the same text again
        EXPECT_EQ(form->Picture1->lines(), c.lines);
    }
}

TEST_F(HelpTextsOnForm, PlacesWithoutAHelpTextLeaveTheLastOne)
{
    open({row("Ann")});
    click(form->Command2); // Done becomes enabled: it still has no help text
    moveOver(form->Command3);
    for (QWidget *elsewhere : std::initializer_list<QWidget *>{form->Command4, form->Text1[0], form->Combo1,
                                                               form->datAddressBook, form->centralWidget()}) {
        SCOPED_TRACE(elsewhere->objectName().toStdString());
        moveOver(elsewhere, {2, 2});
        EXPECT_EQ(form->Picture1->lines(), kDelete);
    }
}

TEST_F(HelpTextsOnForm, ADisabledSearchButtonWritesNothing)
{
    open({row("Ann")});
    moveOver(form->cmdEdit);
    ASSERT_FALSE(form->cmdSearch->isEnabled());
    moveOver(form->cmdSearch);
    moveOver(form->cmdSearch, {20, 10});
    EXPECT_EQ(form->Picture1->lines(), kEdit);

    form->Combo1->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    moveOver(form->cmdSearch);
    EXPECT_EQ(form->Picture1->lines(), kSearch);
}

TEST_F(HelpTextsOnForm, AHelpTextReplacesASearchCountAndASearchCountAHelpText)
{
    open({row("Ann", "", "", "Rome"), row("Bob", "", "", "Rome")});
    form->Combo1->setFocus(Qt::TabFocusReason);
    form->Combo1->setCurrentIndex(3);
    form->txtSearch->setText(QStringLiteral("Rome"));
    moveOver(form->cmdSearch);
    messages.script({Answer::No});
    click(form->cmdSearch);
    const QStringList count{QStringLiteral("City Rome"), QStringLiteral("Number of Matches:  2")};
    EXPECT_EQ(form->Picture1->lines().mid(0, 2), count);
    EXPECT_EQ(form->Picture1->lines().size(), 2);

    moveOver(form->Command3);
    EXPECT_EQ(form->Picture1->lines(), kDelete);
}

} // namespace
