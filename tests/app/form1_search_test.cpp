// The search on the real window: the criterion list enables Search for good, a search picked
// or typed runs from the click to the accepted entry shown in the boxes, and the status panel
// shows the count.
#include "form1_fixture.h"

#include <QComboBox>

namespace {

using SearchOnForm = ShownForm1;
using Answer = MessageBox::Answer;

const std::vector<Row> kBook = {row("Ann", "Smith", "1 High St", "Paris"), row("Bob", "Jones", "", "Rome"),
                                row("", "Lee", "", "PARIS"), row("Dee", "Wu", "", "paris")};

QStringList prompts(const ScriptedMessageBox &messages)
{
    QStringList out;
    for (const ShownBox &b : messages.shown)
        out << b.prompt;
    return out;
}

TEST_F(SearchOnForm, TheCriterionListEnablesSearchTheFirstTimeItHasTheFocusAndForGood)
{
    open(kBook);
    EXPECT_FALSE(form->cmdSearch->isEnabled());
    EXPECT_TRUE(form->Command2->hasFocus());
    form->txtSearch->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_FALSE(form->cmdSearch->isEnabled());

    QTest::keyClick(form->cmdEdit, Qt::Key_Tab); // Edit, then the criterion list
    form->cmdEdit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->cmdEdit, Qt::Key_Tab);
    settle();
    ASSERT_TRUE(form->Combo1->hasFocus());
    EXPECT_TRUE(form->cmdSearch->isEnabled());

    form->Command2->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_TRUE(form->cmdSearch->isEnabled());
}

TEST_F(SearchOnForm, APickedCriterionCountsOffersByTheShownNamesAndLeavesTheAcceptedEntry)
{
    open(kBook);
    form->Combo1->setFocus(Qt::MouseFocusReason);
    form->Combo1->setCurrentIndex(3);
    ASSERT_EQ(form->Combo1->currentText(), QStringLiteral("City"));
    typeInto(form->txtSearch, QStringLiteral("Paris"));
    messages.script({Answer::Yes, Answer::No, Answer::Yes});
    click(form->cmdSearch);

    EXPECT_EQ(prompts(messages), QStringList({QStringLiteral("There are 3 Results.  Do you want to see them?"),
                                              QStringLiteral("Account:  Ann Smith.  Is this what you are looking for?"),
                                              // an empty first name: three spaces in a row
                                              QStringLiteral("Account:   Lee.  Is this what you are looking for?")}));
    EXPECT_EQ(form->Picture1->lines(),
              QStringList({QStringLiteral("City Paris"), QStringLiteral("Number of Matches:  3")}));
    EXPECT_EQ(shown(), QStringList({QString(), QStringLiteral("Lee"), QString(), QStringLiteral("PARIS"), QString()}));
    EXPECT_EQ(form->Picture1->accessibleDescription(), QStringLiteral("City Paris\nNumber of Matches:  3"));
}

TEST_F(SearchOnForm, ATypedCriterionWorksAsAPickedOneButOnlyInTheCaptionsLetterCase)
{
    open(kBook);
    form->cmdSearch->setEnabled(true);
    form->Picture1->printLine(QStringLiteral("before"));
    typeInto(form->txtSearch, QStringLiteral("rome"));
    for (const char *typed : {"city", "CITY", "City "}) {
        SCOPED_TRACE(typed);
        typeInto(form->Combo1->lineEdit(), QString::fromUtf8(typed));
        click(form->cmdSearch);
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_EQ(form->Picture1->lines(), QStringList{QStringLiteral("before")});
        EXPECT_EQ(shown().front(), QStringLiteral("Ann"));
    }
    typeInto(form->Combo1->lineEdit(), QStringLiteral("City"));
    click(form->cmdSearch); // the script is empty: No to the question
    EXPECT_EQ(prompts(messages), QStringList{QStringLiteral("There are 1 Results.  Do you want to see them?")});
    EXPECT_EQ(form->datAddressBook->recordset().EOF_(), -1);
    EXPECT_EQ(shown(), QStringList({QString(), QString(), QString(), QString(), QString()}));
}

TEST_F(SearchOnForm, ASearchWhileAddingStoresTheNewEntryAndLeavesTheBoxesAndDoneEnabled)
{
    open(kBook);
    click(form->Command2);
    typeInto(form->Text1[0], QStringLiteral("Eve"));
    typeInto(form->Text1[3], QStringLiteral("Paris"));
    form->cmdSearch->setEnabled(true);
    form->Combo1->setCurrentIndex(3);
    form->txtSearch->setText(QStringLiteral("paris"));
    messages.script({Answer::No});
    click(form->cmdSearch);

    EXPECT_EQ(prompts(messages), QStringList{QStringLiteral("There are 4 Results.  Do you want to see them?")});
    EXPECT_EQ(readBook(file).size(), 5u);
    EXPECT_EQ(editingSurface(), -1);
}

TEST_F(SearchOnForm, ASearchOfAnEmptyBookSaysSoAndTheWindowGoesOn)
{
    open({});
    form->cmdSearch->setEnabled(true);
    form->Combo1->setCurrentIndex(0);
    click(form->cmdSearch);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].prompt, QStringLiteral("The search stopped. The address book has no entries."));
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("Address Book"));
    EXPECT_TRUE(form->Picture1->lines().isEmpty());
}

} // namespace
