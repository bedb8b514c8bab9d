// The keyword search over a real address book: how each kind of search ends (messages, status
// lines, cursor), what matches, keywords that look like SQL or are not Latin, the book's own
// comparison against fieldValue(), the overflow of the 16-bit match count, and a search that meets
// an entry being added or edited.
#include "app/record_search.h"
#include "base/failure.h"
#include "records/no_book_recordset.h"
#include "records/sqlite/sqlite_recordset.h"
#include "tests/support/book_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/search_request.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace {

using Answer = MessageBox::Answer;
using Buttons = MessageBox::Buttons;

class RecordedLines final : public StatusLines {
public:
    void clear() override { lines.clear(); }
    void printLine(const QString &text) override { lines.append(text); }
    QStringList lines;
};

struct Box {
    QString prompt;
    Buttons buttons;
    std::optional<QString> title;
    bool operator==(const Box &) const = default;
};

void PrintTo(const Box &box, std::ostream *os)
{
    *os << "{\"" << box.prompt.toStdString() << "\", " << (box.buttons == Buttons::Ok ? "Ok" : "YesNo") << ", "
        << (box.title ? "\"" + box.title->toStdString() + "\"" : std::string("no title")) << "}";
}

std::vector<Box> shownBoxes(const ScriptedMessageBox &messages)
{
    std::vector<Box> boxes;
    for (const ShownBox &b : messages.shown)
        boxes.push_back({b.prompt, b.buttons, b.title});
    return boxes;
}

Box question(const char *count)
{
    return {QStringLiteral("There are %1 Results.  Do you want to see them?").arg(QLatin1String(count)), Buttons::YesNo,
            QStringLiteral("See Results?")};
}

Box offer(const char *first, const char *last)
{
    return {QStringLiteral("Account:  %1 %2.  Is this what you are looking for?")
                .arg(QString::fromUtf8(first), QString::fromUtf8(last)),
            Buttons::YesNo, QStringLiteral("Results")};
}

Box notFound(const char *keyword, const char *caption)
{
    return {QStringLiteral("Sorry, %1 could not be found under the criteria of %2")
                .arg(QString::fromUtf8(keyword), QString::fromUtf8(caption)),
            Buttons::Ok, std::nullopt};
}

Box noMore(const char *keyword)
{
    return {QStringLiteral("Sorry there are no more entries that match %1 to examine ").arg(QString::fromUtf8(keyword)),
            Buttons::Ok, QString()};
}

QString shownFirstName(const Recordset &rs)
{
    if (!rs.hasCurrent())
        return QStringLiteral("<none>");
    return rs.fieldValue(QStringLiteral("FirstName")).value_or(QStringLiteral("<null>"));
}

class SearchTest : public ::testing::Test {
protected:
    std::unique_ptr<SqliteRecordset> openBook(const std::vector<Row> &rows)
    {
        file = dir.path(QStringLiteral("Addresses.mdb"));
        QFile::remove(file);
        makeBook(file, rows);
        return SqliteRecordset::open(file);
    }

    void search(Recordset &rs, const QString &criterion, const QString &keyword)
    {
        searchRecords(rs, messages, status, searchRequest(rs, criterion, keyword));
    }

    // The match count the results question names, or -1 when none was asked.
    int countOf(Recordset &rs, const char *criterion, const QString &keyword)
    {
        messages.shown.clear();
        messages.script({Answer::No});
        search(rs, QString::fromUtf8(criterion), keyword);
        if (messages.shown.isEmpty())
            return -1;
        const QString prompt = messages.shown.front().prompt;
        return prompt.section(u' ', 2, 2).toInt();
    }

    TempDir dir;
    QString file;
    ScriptedMessageBox messages;
    RecordedLines status;
};

struct EndCase {
    const char *name;
    const char *criterion;
    const char *keyword;
    std::initializer_list<Answer> answers;
    std::vector<Box> boxes;
    QStringList lines;
    const char *shown; // first name at the cursor, "<none>" past the end
    bool atEnd;
};

TEST_F(SearchTest, EachWayASearchEndsShowsItsMessagesAndLeavesItsCursor)
{
    const QStringList before{QStringLiteral("Click the button to find"), QStringLiteral("a specific account")};
    const QStringList paris{QStringLiteral("City Paris"), QStringLiteral("Number of Matches:  2")};
    const EndCase cases[] = {
        {"criterion in other letter case: nothing at all", "city", "Paris", {}, {}, before, "Bob", false},
        {"the initial criterion text: nothing at all",
         "Please Select a Criteria",
         "Paris",
         {},
         {},
         before,
         "Bob",
         false},
        {"No to the results question", "City", "Paris", {Answer::No}, {question("2")}, paris, "<none>", true},
        {"Yes, the first offer accepted",
         "City",
         "Paris",
         {Answer::Yes, Answer::Yes},
         {question("2"), offer("Ann", "Smith")},
         paris,
         "Ann",
         false},
        {"Yes, the second offer accepted",
         "City",
         "Paris",
         {Answer::Yes, Answer::No, Answer::Yes},
         {question("2"), offer("Ann", "Smith"), offer("Cy", "Lee")},
         paris,
         "Cy",
         false},
        {"Yes, every offer declined",
         "City",
         "Paris",
         {Answer::Yes, Answer::No, Answer::No},
         {question("2"), offer("Ann", "Smith"), offer("Cy", "Lee"), noMore("Paris")},
         paris,
         "<none>",
         true},
        {"Yes with no match: not found, then the last entry",
         "City",
         "Berlin",
         {Answer::Yes},
         {question("0"), notFound("Berlin", "City")},
         before,
         "Dee",
         false},
        {"No with no match", "City", "Berlin", {Answer::No}, {question("0")}, before, "<none>", true},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = openBook({row("Ann", "Smith", "", "Paris"), row("Bob", "Jones", "", "Rome"),
                            row("Cy", "Lee", "", "paris"), row("Dee", "<null>", "", "Oslo")});
        rs->moveNext(); // on Bob
        messages.shown.clear();
        messages.script(c.answers);
        status.lines = before;
        search(*rs, QString::fromUtf8(c.criterion), QString::fromUtf8(c.keyword));
        EXPECT_EQ(shownBoxes(messages), c.boxes);
        EXPECT_EQ(status.lines, c.lines);
        EXPECT_EQ(shownFirstName(*rs), QString::fromUtf8(c.shown));
        EXPECT_EQ(rs->atEnd(), c.atEnd);
    }
}

struct MatchCase {
    const char *name;
    const char *keyword;
    std::vector<const char *> values; // last names; "<null>" for Null
    int count;
};

TEST_F(SearchTest, AFieldMatchesWhenItsUpperCaseEqualsTheKeywordsWholeText)
{
    const MatchCase cases[] = {
        {"letter case ignored, no trimming, no prefix, Null never",
         "smith",
         {"Smith", "SMITH", "smith", "Smith ", " Smith", "Smithson", "Smit", "<null>"},
         3},
        {"the empty keyword matches the empty text only", "", {"", "<null>", " ", "Smith"}, 1},
        {"a keyword of spaces is compared as it is", " ", {" ", "", "  "}, 1},
        {"quotes are plain text", "o'brien", {"O'Brien", "O''Brien", "OBrien"}, 1},
        {"SQL in the keyword is plain text", "x' OR '1'='1", {"X' or '1'='1", "x", "1"}, 1},
        {"percent and underscore are no wildcards", "100%", {"100%", "1000", "100%x"}, 1},
        {"percent alone matches only itself", "%", {"%", "anything", ""}, 1},
        {"underscore alone matches only itself", "_", {"_", "a"}, 1},
        {"backslashes and asterisks are plain text", "a\\b*", {"A\\B*", "a\\\\b*", "ab"}, 1},
        {"accented Latin letters", "müller", {"Müller", "MÜLLER", "Muller", "mueller"}, 2},
        {"Greek, final sigma included", "σοφοσ", {"ΣΟΦΟΣ", "σοφος", "Σοφος"}, 3},
        {"Cyrillic", "иванов", {"Иванов", "ИВАНОВ", "Ivanov"}, 2},
        {"sharp s upper-cases to SS on both sides", "straße", {"STRASSE", "Strasse", "straße", "STRAẞE"}, 3},
        {"scripts without letter case", "東京", {"東京", "京都"}, 1},
        {"an accent after a shared ASCII beginning", "zurich", {"Z\u00fcrich", "Zurich", "ZURICH", "Zurichs"}, 2},
        {"letters beyond ASCII that upper-case to ASCII", "isaac", {"\u0131\u017faac", "Isaac", "\u0130saac"}, 2},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Row> rows;
        for (const char *value : c.values)
            rows.push_back(row("First", value));
        auto rs = openBook(rows);
        EXPECT_EQ(countOf(*rs, "Last Name", QString::fromUtf8(c.keyword)), c.count);
    }
}

// What one comparison of the current entry gives: its answer, or the message it fails with.
std::string outcomeOf(const std::function<bool()> &compare)
{
    try {
        return compare() ? "matches" : "does not match";
    } catch (const Failure &failure) {
        return "fails: " + failure.message().toStdString();
    }
}

// The book compares its stored bytes itself; in every state of the cursor and the pending entry
// that gives what comparing fieldValue() gives, failures included.
TEST_F(SearchTest, TheBooksOwnComparisonAgreesWithFieldsInEveryState)
{
    auto rs = openBook({row("Ann", "Smith", "", "Z\u00fcrich"), row("Bob", "<null>", "", "ROME")});
    const SearchKeyword keywords[] = {SearchKeyword(QStringLiteral("z\u00fcrich")),
                                      SearchKeyword(QStringLiteral("rome")), SearchKeyword(QStringLiteral("bob")),
                                      SearchKeyword(QString())};
    const auto expectAgreement = [&](const char *state) {
        SCOPED_TRACE(state);
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            const QString name = QLatin1String(kEntryFields[f].dataField);
            for (const SearchKeyword &keyword : keywords) {
                EXPECT_EQ(outcomeOf([&] { return rs->fieldMatches(f, keyword); }),
                          outcomeOf([&] { return keyword.matches(rs->fieldValue(name)); }))
                    << "field " << f;
            }
        }
    };
    expectAgreement("on the first entry");
    rs->moveNext();
    expectAgreement("on an entry with a Null field");
    rs->edit();
    expectAgreement("editing, nothing typed");
    rs->setPendingText(3, QStringLiteral("z\u00fcrich"));
    rs->setPendingText(1, QString());
    expectAgreement("editing, two fields typed");
    rs->addNew();
    expectAgreement("adding, nothing typed");
    rs->setPendingText(0, QStringLiteral("ROME"));
    expectAgreement("adding, one field typed");
    rs->moveLast();
    rs->moveNext();
    expectAgreement("past the last entry");
    rs->moveFirst();
    expectAgreement("back on the first entry");
    sqlOn(file, "UPDATE Addresses SET City = 'rome' WHERE ID = 1");
    expectAgreement("changed by another copy");
    sqlOn(file, "DELETE FROM Addresses WHERE ID = 1");
    expectAgreement("deleted by another copy");
    rs->close();
    expectAgreement("closed");
}

// With no book open, the search's comparison fails as fieldValue() fails, saying why.
TEST_F(SearchTest, WithNoBookTheComparisonFailsAsFieldsFails)
{
    NoBookRecordset rs(QStringLiteral("The book was in use."));
    const SearchKeyword zurich(QStringLiteral("Z\u00dcRICH"));
    const std::string byMatch = outcomeOf([&] { return rs.fieldMatches(3, zurich); });
    EXPECT_EQ(byMatch, outcomeOf([&] { return zurich.matches(rs.fieldValue(QStringLiteral("City"))); }));
    EXPECT_EQ(byMatch.rfind("fails: ", 0), 0u) << byMatch;
}

TEST_F(SearchTest, EveryCaptionSearchesItsOwnField)
{
    auto rs = openBook({row("a", "b", "c", "d", "e"), row("x", "x", "x", "x", "x")});
    const char *captions[] = {"First Name", "Last Name", "Address", "City", "State / Zip"};
    const char *keywords[] = {"A", "B", "C", "D", "E"};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        SCOPED_TRACE(captions[i]);
        for (std::size_t k = 0; k < kFieldCount; ++k)
            EXPECT_EQ(countOf(*rs, captions[i], QString::fromUtf8(keywords[k])), i == k ? 1 : 0);
    }
}

TEST_F(SearchTest, AVeryLongKeywordIsShownWholeAndMatchesItsEntry)
{
    const QString longText = QString(100000, u'ä') + QStringLiteral("'%\\");
    const QByteArray stored = longText.toUpper().toUtf8();
    auto rs = openBook({row("Ann", "", "", stored.constData()), row("Bob", "", "", "short")});
    EXPECT_EQ(countOf(*rs, "City", longText), 1);
    ASSERT_EQ(status.lines.size(), 2);
    EXPECT_EQ(status.lines[0], QStringLiteral("City ") + longText);
}

TEST_F(SearchTest, TheMatchCountStopsAt32767WithAnOverflowFailureInsteadOfWrapping)
{
    std::vector<Row> rows(32767, row("Ann", "Smith", "", "Rome"));
    auto rs = openBook(rows);
    EXPECT_EQ(countOf(*rs, "City", QStringLiteral("rome")), 32767);
    ASSERT_FALSE(status.lines.isEmpty());
    EXPECT_EQ(status.lines.last(), QStringLiteral("Number of Matches:  32767"));

    rows.push_back(row("Bob", "Jones", "", "ROME"));
    rs = openBook(rows);
    messages.shown.clear();
    status.lines.clear();
    try {
        search(*rs, QStringLiteral("City"), QStringLiteral("rome"));
        ADD_FAILURE() << "the 32768th match was counted";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("Overflow"))) << failure.message().toStdString();
        EXPECT_TRUE(failure.message().contains(QStringLiteral("32767"))) << failure.message().toStdString();
    }
    EXPECT_TRUE(messages.shown.isEmpty()); // the search went no further
    ASSERT_FALSE(status.lines.isEmpty());
    EXPECT_EQ(status.lines.last(), QStringLiteral("Number of Matches:  32767"));
}

TEST_F(SearchTest, AnEntryBeingAddedOrEditedIsStoredByTheFirstMoveAndThenFound)
{
    auto rs = openBook({row("Ann", "", "", "Rome"), row("Bob", "", "", "Oslo")});
    rs->addNew();
    rs->setPendingText(0, QStringLiteral("Cy"));
    rs->setPendingText(3, QStringLiteral("rome"));
    EXPECT_EQ(countOf(*rs, "City", QStringLiteral("ROME")), 2);
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::None);
    EXPECT_EQ(readBook(file).size(), 3u);

    rs->moveFirst();
    rs->moveNext();
    rs->edit();
    rs->setPendingText(3, QStringLiteral("Rome"));
    EXPECT_EQ(countOf(*rs, "City", QStringLiteral("rome")), 3);
    EXPECT_EQ(readBook(file)[1][3], QStringLiteral("Rome"));
}

TEST_F(SearchTest, AnEmptyBookStopsTheSearchWithAMessageAndAsksNothing)
{
    auto rs = openBook({});
    messages.shown.clear();
    try {
        search(*rs, QStringLiteral("City"), QStringLiteral("Rome"));
        ADD_FAILURE() << "the search of an empty book did not fail";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("The search stopped. The address book has no entries."));
    }
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(status.lines.isEmpty());

    // A criterion that is no caption does nothing, even on an empty book.
    EXPECT_NO_THROW(search(*rs, QStringLiteral("Town"), QStringLiteral("Rome")));
}

} // namespace
