// Whole jCard files through the reader, which reads a card and a property at a time: what it
// takes, and which fault it names when a file has several.
#include "contacts/input_error.h"
#include "contacts/jcard_reader.h"
#include "tests/contacts/contact_fixtures.h"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<EntryValues>;

// What a refused file reports, kept as plain values so that a table of cases can hold the expected
// ones.
struct Refusal {
    qsizetype line;
    QString reason;
};

// Turns the outcome of a read into a value to compare. Only InputError is caught, so an exception
// of another type leaves the function and fails the test that called it.
Refusal refusalOf(const QByteArray &json, bool skipBad = false)
{
    try {
        (void)readJcardFile(json, {{}, skipBad});
    } catch (const InputError &error) {
        return {error.line(), error.reason()};
    }
    return {0, QStringLiteral("taken")};
}

const QString kBroken = QStringLiteral("this is not a jCard file: the JSON is broken (%1)");
// %1 is the card's place in the file, counted from 1.
const QString kNotACard =
    QStringLiteral("card %1 of the jCard file is not a jCard: it is not [\"vcard\", [properties]]");

TEST(JcardReaderTest, OneCardOrAListOfCardsIsRead)
{
    // The "n" value gives the family name first, so Berg is the last name and Ida the first. The
    // address has no region, which leaves the postal code alone in the state field.
    const QByteArray one = R"(["vcard", [["version", {}, "text", "4.0"], ["n", {}, "text", ["Berg", "Ida", "", "", ""]],
        ["adr", {"type": "home"}, "text", ["", "", "Storgatan 1", "Lund", "", "222 22", ""]],
        ["note", {"group": "item1"}, "text", "a; b, c"]]])";
    const ContactsRead read = readJcardFile(one, {});
    EXPECT_EQ(read.entries, (Entries{texts("Ida", "Berg", "Storgatan 1", "Lund", "222 22")}));
    ASSERT_EQ(read.cards.size(), 1U);
    ASSERT_TRUE(read.cards[0]);
    // The "group" parameter becomes the prefix before the property name, and the semicolon and
    // comma of the JSON text gain the backslashes that vCard text needs.
    EXPECT_TRUE(read.cards[0]->contains(u"item1.NOTE:a\\; b\\, c\r\n")) << read.cards[0]->toStdString();

    // The second card is named in capitals and has neither "version" nor "n", and is still taken:
    // its "fn" text goes whole into the first field and the others are empty.
    const QByteArray list = "[" + one + ",\n" + QByteArray(R"(["VCARD", [["fn", {}, "text", "Bo Vik"]]]])");
    EXPECT_EQ(readJcardFile(list, {}).entries,
              (Entries{texts("Ida", "Berg", "Storgatan 1", "Lund", "222 22"), texts("Bo Vik")}));
}

// Parameters come in the order of their names, as a JSON object holds them, and a name given
// twice keeps its last value.
TEST(JcardReaderTest, ParametersAreTakenInTheOrderOfTheirNames)
{
    // "type" and "TYPE" are two names to JSON, so both are kept, and capitals sort before small
    // letters: TYPE, pref, type. The second "pref" replaces the first, which gives PREF=2. The
    // quote inside x"y is written as ^' in the card, and the value type "uri" follows the
    // parameters as VALUE.
    const QByteArray json =
        R"(["vcard", [["fn", {}, "text", "Ann"], ["tel", {"type": "work", "TYPE": ["home", "x\"y"], "pref": 1, "pref": 2},)"
        R"( "uri", "tel:+1-555"]]])";
    const ContactsRead read = readJcardFile(json, {});
    ASSERT_EQ(read.cards.size(), 1U);
    ASSERT_TRUE(read.cards[0]);
    EXPECT_TRUE(read.cards[0]->contains(u"TEL;TYPE=home,x^'y;PREF=2;TYPE=work;VALUE=uri:tel:+1-555\r\n"))
        << read.cards[0]->toStdString();
}

TEST(JcardReaderTest, TheFirstFaultOfTheWholeFileIsNamed)
{
    const struct {
        const char *what;
        QByteArray json;
        bool skipBad;
        Refusal expected;
    } cases[] = {
        {"a JSON fault after a bad card",
         "[[\"vcard\", \"broken\"],\n[\"vcard\", [[\"fn\", {}, \"text\", \"Bob\"]]],\n[1,]]",
         false,
         {3, kBroken.arg(u"a value is not true, false, null, a number, a string, an array or an object")}},
        {"the same under --skip-bad",
         "[[\"vcard\", \"broken\"],\n[1,]]",
         true,
         {2, kBroken.arg(u"a value is not true, false, null, a number, a string, an array or an object")}},
        {"nesting too deep in a value after a bad card",
         "[[\"vcard\", [[\"fn\", 1]]], " + QByteArray(1100, '[') + QByteArray(1100, ']') + "]",
         false,
         {1, kBroken.arg(u"the JSON nests too deep")}},
        {"a card of three elements with a bad property",
         R"([["vcard", [["fn", {}, "text", "Ann"], ["bad"]], "more"]])",
         false,
         {1, kNotACard.arg(1)}},
        {"a bad property, then a bad version",
         R"(["vcard", [["fn", {}], ["version", {}, "text", "3.0"]]])",
         false,
         {1, QStringLiteral(
                 "card 1 of the jCard file is not a jCard: a property is not [name, {parameters}, type, value]")}},
        {"a bad version",
         R"([["vcard", [["fn", {}, "text", "Ann"]]], ["vcard", [["version", {}, "text", "3.0"]]]])",
         false,
         {1, QStringLiteral("card 2 of the jCard file is not a jCard: its version is \"3.0\", not 4.0")}},
        {"a card that is no array", R"([["vcard", []], 7])", false, {1, kNotACard.arg(2)}},
        {"a card named otherwise", R"([["vcards", []]])", false, {1, kNotACard.arg(1)}},
        {"a card of one element", R"([["vcard"]])", false, {1, kNotACard.arg(1)}},
        {"an empty card", R"([[]])", false, {1, kNotACard.arg(1)}},
        {"an object at the top",
         R"({"vcard": []})",
         false,
         {1, QStringLiteral("this is not a jCard file: it holds no [\"vcard\", ...] array")}},
        {"an empty array",
         " [ ] ",
         false,
         {1, QStringLiteral("this is not a jCard file: it holds no [\"vcard\", ...] array")}},
        {"a property the vCard reader refuses",
         R"(["vcard", [["fn", {}, "text", "A\u0001nn"]]])",
         false,
         {1, QStringLiteral("the card that begins here holds what a vCard cannot: the value of FN holds the control "
                            "character U+0001")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Refusal refusal = refusalOf(c.json, c.skipBad);
        // The reason is compared whole, not by a fragment, because several cases differ only in
        // the card number or in which fault was chosen.
        EXPECT_EQ(refusal.reason, c.expected.reason);
        EXPECT_EQ(refusal.line, c.expected.line);
    }
}

TEST(JcardReaderTest, SkipBadListsEachBadCardAndReadsTheRest)
{
    // Card 2 has three elements as well as a bad property, and card 3 is a bare string; Ann and
    // Bob around them must still be read.
    const QByteArray json = R"([["vcard", [["fn", {}, "text", "Ann"]]], ["vcard", [["fn"]], 3], "x",)"
                            R"( ["vcard", [["fn", {}, "text", "Bob"]]]])";
    const ContactsRead read = readJcardFile(json, {{}, true});
    EXPECT_EQ(read.entries, (Entries{texts("Ann"), texts("Bob")}));
    ASSERT_EQ(read.report.skipped.size(), 2U);
    // Skipped cards keep their place in the count, so these are cards 2 and 3 of the file although
    // only two entries were read.
    EXPECT_EQ(read.report.skipped[0].reason, kNotACard.arg(2));
    EXPECT_EQ(read.report.skipped[1].reason, kNotACard.arg(3));
}

} // namespace
