// The search on the real window: the criterion list enables Search for good, a search picked
// or typed runs from the click to the accepted entry shown in the boxes, and the status panel
// shows the count.
#include "tests/app/main_window_fixture.h"

#include <QComboBox>

#include <functional>

namespace {

using SearchOnForm = MainWindowTest;
using Answer = MessageBox::Answer;

// Three cities are Paris in different letter cases, so a search that ignores case finds 3 and an
// exact one would find 1. The second of those three has no first name, which shows how an empty
// name appears in the question. Changing these entries changes the counts in the tests below.
const std::vector<Row> kBook = {row("Ann", "Smith", "1 High St", "Paris"), row("Bob", "Jones", "", "Rome"),
                                row("", "Lee", "", "PARIS"), row("Dee", "Wu", "", "paris")};

// Joins the recorded prompts into one list, so that a single comparison checks their texts, their
// number and their order.
QStringList prompts(const ScriptedMessageBox &messages_)
{
    QStringList out;
    for (const ShownBox &b : messages_.shown)
        out << b.prompt;
    return out;
}

TEST_F(SearchOnForm, TheCriterionListEnablesSearchTheFirstTimeItHasTheFocusAndForGood)
{
    // Both ways must end with the list itself holding the focus. The click lands on the editable
    // list's inner line edit, whose focus is passed on to the list.
    const struct {
        const char *name;
        std::function<void(MainWindow &)> focusTheList;
    } ways[] = {
        {"the Tab key from Edit",
         [](MainWindow &f) {
             f.editButton->setFocus(Qt::TabFocusReason);
             QTest::keyClick(f.editButton, Qt::Key_Tab);
         }},
        {"a click into its text",
         [](MainWindow &f) { QTest::mouseClick(f.criterionList->lineEdit(), Qt::LeftButton); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        // A fatal assertion inside a helper returns from that helper alone. The wrapper ends the
        // test here too, before form_ is used without a window that is ready.
        ASSERT_NO_FATAL_FAILURE(open(kBook));
        EXPECT_FALSE(form_->searchButton->isEnabled());
        EXPECT_TRUE(form_->addButton->hasFocus());
        form_->keywordBox->setFocus(Qt::TabFocusReason); // the keyword box is not the list
        settle();
        EXPECT_FALSE(form_->searchButton->isEnabled());

        way.focusTheList(*form_);
        settle();
        ASSERT_TRUE(form_->criterionList->hasFocus());
        EXPECT_TRUE(form_->searchButton->isEnabled());

        // Moving the focus away again shows that the enabling lasts and does not follow the focus.
        form_->addButton->setFocus(Qt::TabFocusReason);
        settle();
        EXPECT_TRUE(form_->searchButton->isEnabled());
        // The window goes before its book is removed, so that the file is no longer in use and the
        // next pass can make a new one under the same name.
        form_.reset();
        QFile::remove(book());
    }
}

TEST_F(SearchOnForm, NoCriterionIsCurrentAfterFillingSoTheFirstDownGivesTheFirstCaption)
{
    open(kBook);
    EXPECT_EQ(form_->criterionList->count(), 5);
    // The prompt text is shown without being an item. Were item 0 current from the start, the
    // first Down would move on to "Last Name" and skip "First Name".
    EXPECT_EQ(form_->criterionList->currentIndex(), -1);
    EXPECT_EQ(form_->criterionList->currentText(), "Please Select a Criteria");

    form_->criterionList->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form_->criterionList, Qt::Key_Down);
    EXPECT_EQ(form_->criterionList->currentText(), "First Name");
    QTest::keyClick(form_->criterionList, Qt::Key_Down);
    EXPECT_EQ(form_->criterionList->currentText(), "Last Name");
}

TEST_F(SearchOnForm, APickedCriterionCountsOffersByTheShownNamesAndLeavesTheAcceptedEntry)
{
    ASSERT_NO_FATAL_FAILURE(open(kBook));
    form_->criterionList->setFocus(Qt::MouseFocusReason);
    form_->criterionList->setCurrentIndex(3);
    ASSERT_EQ(form_->criterionList->currentText(), QStringLiteral("City"));
    typeInto(form_->keywordBox, QStringLiteral("Paris"));
    // The answers are used up in order: Yes to seeing the results, No to Ann Smith, Yes to the
    // entry without a first name. Dee, the third match, is not offered, because accepting an entry
    // ends the questions.
    messages_.script({Answer::Yes, Answer::No, Answer::Yes});
    click(form_->searchButton);

    EXPECT_EQ(prompts(messages_),
              QStringList({QStringLiteral("There are 3 Results.  Do you want to see them?"),
                           QStringLiteral("Account:  Ann Smith.  Is this what you are looking for?"),
                           // an empty first name: three spaces in a row
                           QStringLiteral("Account:   Lee.  Is this what you are looking for?")}));
    EXPECT_EQ(form_->statusPanel->lines(),
              QStringList({QStringLiteral("City Paris"), QStringLiteral("Number of Matches:  3")}));
    // This reads the boxes as they stand on screen and does not ask the binding, so it also proves
    // that the accepted entry reached them.
    EXPECT_EQ(shown(), QStringList({QString(), QStringLiteral("Lee"), QString(), QStringLiteral("PARIS"), QString()}));
    EXPECT_EQ(form_->statusPanel->accessibleDescription(), QStringLiteral("City Paris\nNumber of Matches:  3"));
}

TEST_F(SearchOnForm, ATypedCriterionWorksAsAPickedOneButOnlyInTheCaptionsLetterCase)
{
    ASSERT_NO_FATAL_FAILURE(open(kBook));
    form_->searchButton->setEnabled(true);
    // A line printed beforehand gives away a search that clears the panel or adds to it when it
    // should do nothing.
    form_->statusPanel->printLine(QStringLiteral("before"));
    typeInto(form_->keywordBox, QStringLiteral("rome"));
    // Nothing completes or corrects what was typed, not even Return.
    for (const char *typed : {"city", "CITY", "City ", "Cit"}) {
        SCOPED_TRACE(typed);
        // Typing begins by selecting everything, so each text replaces the one before. The four
        // differ from "City" by letter case, by a trailing space or by a missing letter, and none
        // may be taken for it.
        typeInto(form_->criterionList->lineEdit(), QString::fromUtf8(typed));
        QTest::keyClick(form_->criterionList->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(form_->criterionList->currentText(), QString::fromUtf8(typed));
        click(form_->searchButton);
        EXPECT_TRUE(messages_.shown.isEmpty());
        EXPECT_EQ(form_->statusPanel->lines(), QStringList{QStringLiteral("before")});
        EXPECT_EQ(shown().front(), QStringLiteral("Ann"));
    }
    typeInto(form_->criterionList->lineEdit(), QStringLiteral("City"));
    click(form_->searchButton); // the script is empty: No to the question
    EXPECT_EQ(prompts(messages_), QStringList{QStringLiteral("There are 1 Results.  Do you want to see them?")});
    // Counting walks the cursor through the book. With No as the answer it stays past the last
    // entry, where the boxes have nothing to show.
    EXPECT_TRUE(form_->navigator->recordset().atEnd());
    EXPECT_EQ(shown(), QStringList({QString(), QString(), QString(), QString(), QString()}));
}

TEST_F(SearchOnForm, ASearchWhileAddingStoresTheNewEntryAndLeavesTheBoxesAndDoneEnabled)
{
    ASSERT_NO_FATAL_FAILURE(open(kBook));
    click(form_->addButton);
    typeInto(form_->entryBoxes[0], QStringLiteral("Eve"));
    typeInto(form_->entryBoxes[3], QStringLiteral("Paris"));
    form_->searchButton->setEnabled(true);
    form_->criterionList->setCurrentIndex(3);
    form_->keywordBox->setText(QStringLiteral("paris"));
    messages_.script({Answer::No});
    click(form_->searchButton);

    // The book starts with three matches and the entry being typed is the fourth. A count of 4
    // means the entry was stored before the search began counting.
    EXPECT_EQ(prompts(messages_), QStringList{QStringLiteral("There are 4 Results.  Do you want to see them?")});
    EXPECT_EQ(readBook(book()).size(), 5u);
    // The value -1 stands for the five boxes and Done all being enabled, so the search leaves the
    // controls as Add had set them.
    EXPECT_EQ(editingSurface(), -1);
}

TEST_F(SearchOnForm, AVeryLongKeywordReachesTheSearchAndItsMessagesWhole)
{
    ASSERT_NO_FATAL_FAILURE(open(kBook));
    // The keyword is 100004 units long. Its last four characters, a quote, a percent sign, a
    // backslash and a double quote, would show up any step that treats the keyword as query text,
    // a pattern or a format.
    const QString keyword = QString(100000, u'\u00e4') + QStringLiteral("'%\\\"");
    form_->searchButton->setEnabled(true);
    form_->criterionList->setCurrentIndex(3);
    form_->keywordBox->setText(keyword);
    ASSERT_EQ(form_->keywordBox->text(), keyword); // the keyword box has no length limit
    // Yes is needed even with 0 results, since the message that repeats the keyword comes after
    // that question.
    messages_.script({Answer::Yes});
    click(form_->searchButton);

    ASSERT_EQ(messages_.shown.size(), 2);
    EXPECT_EQ(messages_.shown[0].prompt, QStringLiteral("There are 0 Results.  Do you want to see them?"));
    EXPECT_EQ(messages_.shown[1].prompt,
              QStringLiteral("Sorry, ") + keyword + QStringLiteral(" could not be found under the criteria of City"));
    EXPECT_EQ(shown().front(), QStringLiteral("Dee")); // the last entry
}

// The count stops at its largest value; the window says so and goes on, with no question asked.
TEST_F(SearchOnForm, MoreMatchesThanTheCountHoldsStopWithAMessageAndTheWindowGoesOn)
{
    // The book holds 32768 matches, one more than the largest count of 32767, so the last entry is
    // the one that cannot be counted.
    ASSERT_NO_FATAL_FAILURE(open(std::vector<Row>(32768, row("Ann", "", "", "Rome"))));
    form_->searchButton->setEnabled(true);
    form_->criterionList->setCurrentIndex(3);
    form_->keywordBox->setText(QStringLiteral("rome"));
    click(form_->searchButton);
    // A single message means that the overflow message takes the place of the usual question about
    // seeing the results.
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_TRUE(messages_.shown[0].prompt.contains(QStringLiteral("Overflow")))
        << messages_.shown[0].prompt.toStdString();
    EXPECT_TRUE(messages_.shown[0].prompt.contains(QStringLiteral("32767"))) << messages_.shown[0].prompt.toStdString();
    EXPECT_EQ(messages_.shown[0].title, QStringLiteral("Address Book"));
    ASSERT_FALSE(form_->statusPanel->lines().isEmpty());
    EXPECT_EQ(form_->statusPanel->lines().last(), QStringLiteral("Number of Matches:  32767"));
    EXPECT_TRUE(form_->isVisible());
}

TEST_F(SearchOnForm, ASearchOfAnEmptyBookSaysSoAndTheWindowGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(open({}));
    form_->searchButton->setEnabled(true);
    form_->criterionList->setCurrentIndex(0);
    click(form_->searchButton);
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(messages_.shown[0].prompt, QStringLiteral("The search stopped. The address book has no entries."));
    EXPECT_EQ(messages_.shown[0].title, QStringLiteral("Address Book"));
    // An empty panel shows that the search stopped before it printed its criterion line, unlike
    // the overflow case, where the count reached so far is printed.
    EXPECT_TRUE(form_->statusPanel->lines().isEmpty());
}

} // namespace
