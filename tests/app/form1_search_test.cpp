// The search on the real window: the criterion list enables Search for good, a search picked
// or typed runs from the click to the accepted entry shown in the boxes, and the status panel
// shows the count.
#include "tests/app/form1_fixture.h"

#include <QComboBox>

#include <functional>

namespace {

using SearchOnForm = MainWindowTest;
using Answer = MessageBox::Answer;

// Paris occurs in three letter cases, so a search by city that ignores case finds three rows and
// an exact one just one. The third row has no first name, which shows how an empty name is worded.
const std::vector<Row> kBook = {row("Ann", "Smith", "1 High St", "Paris"), row("Bob", "Jones", "", "Rome"),
                                row("", "Lee", "", "PARIS"), row("Dee", "Wu", "", "paris")};

QStringList prompts(const ScriptedMessageBox &messages_)
{
    QStringList out;
    for (const ShownBox &b : messages_.shown)
        out << b.prompt;
    return out;
}

TEST_F(SearchOnForm, TheCriterionListEnablesSearchTheFirstTimeItHasTheFocusAndForGood)
{
    const struct {
        const char *name;
        std::function<void(Form1 &)> focusTheList;
    } ways[] = {
        {"the Tab key from Edit",
         [](Form1 &f) {
             f.cmdEdit->setFocus(Qt::TabFocusReason);
             QTest::keyClick(f.cmdEdit, Qt::Key_Tab);
         }},
        {"a click into its text", [](Form1 &f) { QTest::mouseClick(f.Combo1->lineEdit(), Qt::LeftButton); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(open(kBook));
        EXPECT_FALSE(form_->cmdSearch->isEnabled());
        // The focus starts on Add, so opening the window has not already given it to the list.
        EXPECT_TRUE(form_->Command2->hasFocus());
        form_->txtSearch->setFocus(Qt::TabFocusReason); // the keyword box is not the list
        settle();
        EXPECT_FALSE(form_->cmdSearch->isEnabled());

        way.focusTheList(*form_);
        settle();
        ASSERT_TRUE(form_->Combo1->hasFocus());
        EXPECT_TRUE(form_->cmdSearch->isEnabled());

        // Taking the focus away again must not disable Search.
        form_->Command2->setFocus(Qt::TabFocusReason);
        settle();
        EXPECT_TRUE(form_->cmdSearch->isEnabled());
        form_.reset();
        QFile::remove(book());
    }
}

// If the first caption were current after filling, the first Down would go on to "Last Name" and
// skip "First Name".
TEST_F(SearchOnForm, NoCriterionIsCurrentAfterFillingSoTheFirstDownGivesTheFirstCaption)
{
    open(kBook);
    EXPECT_EQ(form_->Combo1->count(), 5);
    EXPECT_EQ(form_->Combo1->currentIndex(), -1);
    EXPECT_EQ(form_->Combo1->currentText(), "Please Select a Criteria");

    form_->Combo1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form_->Combo1, Qt::Key_Down);
    EXPECT_EQ(form_->Combo1->currentText(), "First Name");
    QTest::keyClick(form_->Combo1, Qt::Key_Down);
    EXPECT_EQ(form_->Combo1->currentText(), "Last Name");
}

TEST_F(SearchOnForm, APickedCriterionCountsOffersByTheShownNamesAndLeavesTheAcceptedEntry)
{
    ASSERT_NO_FATAL_FAILURE(open(kBook));
    form_->Combo1->setFocus(Qt::MouseFocusReason);
    form_->Combo1->setCurrentIndex(3);
    ASSERT_EQ(form_->Combo1->currentText(), QStringLiteral("City"));
    typeInto(form_->txtSearch, QStringLiteral("Paris"));
    // Yes to seeing the results, No to Ann, Yes to Lee. Dee matches too but is not offered,
    // because the search ends at the accepted entry.
    messages_.script({Answer::Yes, Answer::No, Answer::Yes});
    click(form_->cmdSearch);

    EXPECT_EQ(prompts(messages_),
              QStringList({QStringLiteral("There are 3 Results.  Do you want to see them?"),
                           QStringLiteral("Account:  Ann Smith.  Is this what you are looking for?"),
                           // an empty first name: three spaces in a row
                           QStringLiteral("Account:   Lee.  Is this what you are looking for?")}));
    // The panel counts all three matches, including the one that is not offered, so counting does
    // not depend on the answers.
    EXPECT_EQ(form_->Picture1->lines(),
              QStringList({QStringLiteral("City Paris"), QStringLiteral("Number of Matches:  3")}));
    // The match ignored letter case, but the box shows the city as it is stored.
    EXPECT_EQ(shown(), QStringList({QString(), QStringLiteral("Lee"), QString(), QStringLiteral("PARIS"), QString()}));
    EXPECT_EQ(form_->Picture1->accessibleDescription(), QStringLiteral("City Paris\nNumber of Matches:  3"));
}

TEST_F(SearchOnForm, ATypedCriterionWorksAsAPickedOneButOnlyInTheCaptionsLetterCase)
{
    ASSERT_NO_FATAL_FAILURE(open(kBook));
    // Enabled directly, as this test is about the criterion and not about the focus.
    form_->cmdSearch->setEnabled(true);
    // A marker line: a search that cleared the panel or printed to it would change the list
    // compared in the loop.
    form_->Picture1->printLine(QStringLiteral("before"));
    // Lower case on purpose. It finds "Rome" once the criterion is right, so the failures in the
    // loop come from the criterion alone.
    typeInto(form_->txtSearch, QStringLiteral("rome"));
    // Nothing completes or corrects what was typed, not even Return.
    for (const char *typed : {"city", "CITY", "City ", "Cit"}) {
        SCOPED_TRACE(typed);
        typeInto(form_->Combo1->lineEdit(), QString::fromUtf8(typed));
        QTest::keyClick(form_->Combo1->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(form_->Combo1->currentText(), QString::fromUtf8(typed));
        click(form_->cmdSearch);
        EXPECT_TRUE(messages_.shown.isEmpty());
        EXPECT_EQ(form_->Picture1->lines(), QStringList{QStringLiteral("before")});
        EXPECT_EQ(shown().front(), QStringLiteral("Ann"));
    }
    typeInto(form_->Combo1->lineEdit(), QStringLiteral("City"));
    click(form_->cmdSearch); // the script is empty: No to the question
    EXPECT_EQ(prompts(messages_), QStringList{QStringLiteral("There are 1 Results.  Do you want to see them?")});
    // Counting runs past the last entry, and No leaves the record position there, so the boxes are
    // empty.
    EXPECT_EQ(form_->datAddressBook->recordset().EOF_(), -1);
    EXPECT_EQ(shown(), QStringList({QString(), QString(), QString(), QString(), QString()}));
}

TEST_F(SearchOnForm, ASearchWhileAddingStoresTheNewEntryAndLeavesTheBoxesAndDoneEnabled)
{
    ASSERT_NO_FATAL_FAILURE(open(kBook));
    click(form_->Command2);
    typeInto(form_->Text1[0], QStringLiteral("Eve"));
    typeInto(form_->Text1[3], QStringLiteral("Paris"));
    form_->cmdSearch->setEnabled(true);
    form_->Combo1->setCurrentIndex(3);
    form_->txtSearch->setText(QStringLiteral("paris"));
    messages_.script({Answer::No});
    click(form_->cmdSearch);

    // The book began with three matches; the fourth is Eve, so the pending entry was stored before
    // the count.
    EXPECT_EQ(prompts(messages_), QStringList{QStringLiteral("There are 4 Results.  Do you want to see them?")});
    EXPECT_EQ(readBook(book()).size(), 5u);
    EXPECT_EQ(editingSurface(), -1);
}

TEST_F(SearchOnForm, AVeryLongKeywordReachesTheSearchAndItsMessagesWhole)
{
    ASSERT_NO_FATAL_FAILURE(open(kBook));
    // The tail holds a quote, a percent sign, a backslash and a double quote, characters with a
    // meaning in SQL texts or patterns. They must be searched for literally and find nothing.
    const QString keyword = QString(100000, u'\u00e4') + QStringLiteral("'%\\\"");
    form_->cmdSearch->setEnabled(true);
    form_->Combo1->setCurrentIndex(3);
    form_->txtSearch->setText(keyword);
    ASSERT_EQ(form_->txtSearch->text(), keyword); // the keyword box has no length limit
    messages_.script({Answer::Yes});
    click(form_->cmdSearch);

    ASSERT_EQ(messages_.shown.size(), 2);
    // The question is asked even for 0 results; the "could not be found" message comes only after
    // the Yes.
    EXPECT_EQ(messages_.shown[0].prompt, QStringLiteral("There are 0 Results.  Do you want to see them?"));
    EXPECT_EQ(messages_.shown[1].prompt,
              QStringLiteral("Sorry, ") + keyword + QStringLiteral(" could not be found under the criteria of City"));
    EXPECT_EQ(shown().front(), QStringLiteral("Dee")); // the last entry
}

// The count stops at its largest value; the window says so and goes on, with no question asked.
TEST_F(SearchOnForm, MoreMatchesThanTheCountHoldsStopWithAMessageAndTheWindowGoesOn)
{
    // One row more than 32767, the largest signed 16-bit value, so the last match is the one that
    // does not fit.
    ASSERT_NO_FATAL_FAILURE(open(std::vector<Row>(32768, row("Ann", "", "", "Rome"))));
    form_->cmdSearch->setEnabled(true);
    form_->Combo1->setCurrentIndex(3);
    form_->txtSearch->setText(QStringLiteral("rome"));
    click(form_->cmdSearch);
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_TRUE(messages_.shown[0].prompt.contains(QStringLiteral("Overflow")))
        << messages_.shown[0].prompt.toStdString();
    EXPECT_TRUE(messages_.shown[0].prompt.contains(QStringLiteral("32767"))) << messages_.shown[0].prompt.toStdString();
    EXPECT_EQ(messages_.shown[0].title, QStringLiteral("Address Book"));
    ASSERT_FALSE(form_->Picture1->lines().isEmpty());
    // The panel keeps the count reached before the overflow instead of a wrapped or missing
    // number.
    EXPECT_EQ(form_->Picture1->lines().last(), QStringLiteral("Number of Matches:  32767"));
    EXPECT_TRUE(form_->isVisible());
}

TEST_F(SearchOnForm, ASearchOfAnEmptyBookSaysSoAndTheWindowGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(open({}));
    form_->cmdSearch->setEnabled(true);
    form_->Combo1->setCurrentIndex(0);
    click(form_->cmdSearch);
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(messages_.shown[0].prompt, QStringLiteral("The search stopped. The address book has no entries."));
    EXPECT_EQ(messages_.shown[0].title, QStringLiteral("Address Book"));
    // The search stops before it prints a criterion or a count, so the panel stays empty.
    EXPECT_TRUE(form_->Picture1->lines().isEmpty());
}

} // namespace
