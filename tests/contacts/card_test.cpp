// The card kept beside an entry: its text reads and writes back unchanged (groups, parameters,
// quoting, folding, unknown properties); the five fields are read from it as a person would
// fill the boxes; and writing the fields back changes only what differs.
#include "contacts/card_fields.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Wraps property lines in the envelope of a version 4.0 card. END follows the body directly, so
// each line of the body must bring its own CRLF.
QString cardText(const char *body)
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\n") + QString::fromUtf8(body) + QStringLiteral("END:VCARD\r\n");
}

// Parses a body that the test takes to be good. A helper that returns a value cannot use ASSERT,
// so it throws instead, and the test fails with the body named rather than reading an empty
// optional.
Card parsed(const char *body)
{
    const std::optional<Card> card = Card::parse(cardText(body));
    if (!card)
        throw std::runtime_error(std::string("not a card: ") + body);
    return *card;
}

// The five boxes in entry order: first name, last name, street, city, State / Zip. A field left
// out is an empty text, not std::nullopt.
EntryValues fields(const char *a, const char *b = "", const char *c = "", const char *d = "", const char *e = "")
{
    return {QString::fromUtf8(a), QString::fromUtf8(b), QString::fromUtf8(c), QString::fromUtf8(d),
            QString::fromUtf8(e)};
}

TEST(CardTest, TextReadsAndWritesBackUnchanged)
{
    const char *const body = "FN:Ann Lee\r\nN:Lee;Ann;Q.;Dr.;\r\nitem1.TEL;TYPE=cell,voice;PREF=1:+1 555 0100\r\n"
                             "EMAIL;TYPE=\"work,home\":ann@example.com\r\nORG:Acme\\, Inc.;Sales\r\n"
                             "NOTE:two\\nlines\r\nX-PET;X-KIND=cat:Tom\r\n"
                             "ADR;LABEL=1 Main St\\nTown;TYPE=home:;;1 Main St;Town;;;\r\n";
    const Card card = parsed(body);
    // VERSION belongs to the envelope and is not counted among the properties.
    EXPECT_EQ(card.properties.size(), 8U);
    EXPECT_EQ(card.properties[2].group, QStringLiteral("item1"));
    // Parameter names are found whatever their case. A bare comma separates values, so
    // TYPE=cell,voice gives two, while the quoted "work,home" of the next check stays one.
    EXPECT_EQ(card.properties[2].paramValues(u"type"), (QStringList{"cell", "voice"}));
    EXPECT_EQ(card.properties[3].paramValues(u"TYPE"), QStringList{"work,home"});
    EXPECT_EQ(card.text(), cardText(body));
    // A parameter value is quoted only where it must be.
    EXPECT_EQ(parsed("X-A;X-P=\"plain\";X-Q=\"a:b\":v\r\n").text(), cardText("X-A;X-P=plain;X-Q=\"a:b\":v\r\n"));

    // A line longer than 75 octets is folded, never inside a character, and unfolds again.
    Card longCard;
    // Each é takes two octets in UTF-8, so the line is 5 + 80 = 85 octets though only 45
    // characters long. A writer that counted characters would not fold it.
    longCard.properties.push_back({{}, QStringLiteral("NOTE"), {}, QString(40, QChar(u'é'))});
    const QString text = longCard.text();
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        EXPECT_LE(line.toUtf8().size(), kCardFoldOctets);
    EXPECT_EQ(Card::parse(text)->properties[0].value, QString(40, QChar(u'é')));

    // Nothing at all, another version, a missing END and a line without a colon: each gives no
    // card, never a partial one.
    for (const char *broken : {"", "BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n", "BEGIN:VCARD\r\nVERSION:4.0\r\n",
                               "BEGIN:VCARD\r\nVERSION:4.0\r\nno colon\r\nEND:VCARD\r\n"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(Card::parse(QString::fromUtf8(broken)).has_value());
    }
}

TEST(CardTest, AStoredCardFoldedWithATabReadsAsFoldedWithASpace)
{
    const QString unfolded = cardText("FN:Ann Lee\r\nNOTE:a note that goes on\r\nX-PET;X-KIND=cat:Tom\r\n");
    // Unfolding removes the line break and exactly one tab or space. "Ann", CRLF, tab, " Lee"
    // therefore keeps its own space and reads "Ann Lee", and X-KI + ND joins into one parameter
    // name.
    const std::optional<Card> tab =
        Card::parse(cardText("FN:Ann\r\n\t Lee\r\nNOTE:a note \r\n\tthat goes on\r\nX-PET;X-KI\r\n\tND=cat:Tom\r\n"));
    const std::optional<Card> space =
        Card::parse(cardText("FN:Ann\r\n  Lee\r\nNOTE:a note \r\n that goes on\r\nX-PET;X-KI\r\n ND=cat:Tom\r\n"));
    ASSERT_TRUE(tab && space);
    EXPECT_EQ(tab->properties.size(), 3U);
    EXPECT_EQ(tab->text(), unfolded);
    EXPECT_EQ(space->text(), unfolded);
    EXPECT_EQ(tab->properties[2].paramValues(u"X-KIND"), QStringList{"cat"});
}

TEST(CardFieldsTest, TheFiveFieldsAsAPersonWouldFillThem)
{
    const struct {
        const char *name;
        const char *body;
        EntryValues expected;
        CardNameSource source;
    } cases[] = {
        {"N's given and family name", "FN:Dr. Ann Lee\r\nN:Lee;Ann;Q.;Dr.;\r\n", fields("Ann", "Lee"),
         CardNameSource::N},
        {"FN when N names nobody", "N:;;;;\r\nFN:Dr. Wren\r\n", fields("Dr. Wren"), CardNameSource::FN},
        {"ORG when there is no name", "FN:\r\nORG:Hillside\\, Ltd;Reception\r\n", fields("Hillside, Ltd"),
         CardNameSource::ORG},
        {"the street with the PO box and extended part",
         "ADR:PO Box 77;Suite D2-630;2875 Laurier;Quebec;QC;G1V 2M2;Canada\r\n",
         fields("", "", "PO Box 77, Suite D2-630, 2875 Laurier", "Quebec", "QC G1V 2M2"), CardNameSource::None},
        {"only the extended part", "ADR:;12 Willow Court\\, Apt 5;;;;;\r\n", fields("", "", "12 Willow Court, Apt 5"),
         CardNameSource::None},
        {"only a postal code", "ADR:;;;;;50667;\r\n", fields("", "", "", "", "50667"), CardNameSource::None},
        {"the preferred of several ADR", "ADR:;;One;;;;\r\nADR;PREF=1:;;Two;;;;\r\nADR;TYPE=pref:;;Three;;;;\r\n",
         fields("", "", "Two"), CardNameSource::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Street, for example, joins the first three ADR parts that are not empty with ", ", and
        // State / Zip joins region and postal code with a space: "QC" and "G1V 2M2" give "QC G1V
        // 2M2". The country is not shown. Among several addresses PREF=1 wins over TYPE=pref and
        // over coming first.
        const CardFields read = fieldsOfCard(parsed(c.body));
        EXPECT_EQ(read.values, c.expected);
        EXPECT_EQ(read.name, c.source);
    }
}

TEST(CardFieldsTest, WritingTheFieldsBackChangesOnlyWhatDiffers)
{
    // Holds details that no box shows: the middle name Marc, the telephone, the address label and
    // the country. The cases check which of them outlive an edit.
    const char *const phone = "FN:Pierre Lapointe\r\nN:Lapointe;Pierre;Marc;;\r\nTEL:+1 418 555 0100\r\n"
                              "ADR;TYPE=work;LABEL=old label:PO Box 77;Suite D2-630;2875 Laurier;Quebec;QC;G1V "
                              "2M2;Canada\r\n";
    // A changed name rewrites N and drops Marc; a changed address drops LABEL, which would still
    // describe the old one. The postal code is kept only if the State / Zip text still ends with
    // it: "Québec G1V 2M2" sets the region to Québec, while "ON; K1A" goes whole into the region,
    // its semicolon escaped, and empties the code.
    const struct {
        const char *name;
        EntryValues entry;
        const char *expected; // the card's body afterwards
    } cases[] = {
        {"the same fields leave the card as it was",
         fields("Pierre", "Lapointe", "PO Box 77, Suite D2-630, 2875 Laurier", "Quebec", "QC G1V 2M2"), phone},
        {"a new first name sets N's given name and FN",
         fields("Pete", "Lapointe", "PO Box 77, Suite D2-630, 2875 Laurier", "Quebec", "QC G1V 2M2"),
         "FN:Pete Lapointe\r\nN:Lapointe;Pete;;;\r\nTEL:+1 418 555 0100\r\n"
         "ADR;TYPE=work;LABEL=old label:PO Box 77;Suite D2-630;2875 Laurier;Quebec;QC;G1V 2M2;Canada\r\n"},
        {"a new street empties the parts that were joined to it",
         fields("Pierre", "Lapointe", "10 Rue Neuve", "Quebec", "QC G1V 2M2"),
         "FN:Pierre Lapointe\r\nN:Lapointe;Pierre;Marc;;\r\nTEL:+1 418 555 0100\r\n"
         "ADR;TYPE=work:;;10 Rue Neuve;Quebec;QC;G1V 2M2;Canada\r\n"},
        {"a new region keeps the postal code it still ends with",
         fields("Pierre", "Lapointe", "PO Box 77, Suite D2-630, 2875 Laurier", "Quebec", "Québec G1V 2M2"),
         "FN:Pierre Lapointe\r\nN:Lapointe;Pierre;Marc;;\r\nTEL:+1 418 555 0100\r\n"
         "ADR;TYPE=work:PO Box 77;Suite D2-630;2875 Laurier;Quebec;Québec;G1V 2M2;Canada\r\n"},
        {"a new State / Zip without the postal code replaces both",
         fields("Pierre", "Lapointe", "PO Box 77, Suite D2-630, 2875 Laurier", "Quebec", "ON; K1A"),
         "FN:Pierre Lapointe\r\nN:Lapointe;Pierre;Marc;;\r\nTEL:+1 418 555 0100\r\n"
         "ADR;TYPE=work:PO Box 77;Suite D2-630;2875 Laurier;Quebec;ON\\; K1A;;Canada\r\n"},
        {"emptied address boxes leave only what they did not show", fields("Pierre", "Lapointe"),
         "FN:Pierre Lapointe\r\nN:Lapointe;Pierre;Marc;;\r\nTEL:+1 418 555 0100\r\n"
         "ADR;TYPE=work:;;;;;;Canada\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Card card = parsed(phone);
        patchCard(card, c.entry);
        // The expected body is parsed and written too, so both sides go through the same writer
        // and differ only in content.
        EXPECT_EQ(card.text(), parsed(c.expected).text());
        // The patched card must read back as exactly what was typed, or the boxes would show
        // something else at the next reading.
        EXPECT_EQ(fieldsOfCard(card).values, c.entry);
    }

    // An ADR that held only what the boxes showed goes when they are emptied.
    Card shown = parsed("FN:A\r\nN:;A;;;\r\nADR:;;1 Main St;Town;;;\r\n");
    // Unlike the card above, whose country kept its ADR alive, this address has nothing left once
    // the boxes are empty.
    patchCard(shown, fields("A"));
    EXPECT_EQ(shown.text(), cardText("FN:A\r\nN:;A;;;\r\n"));

    // A name read from ORG, once typed over, becomes an N of its own.
    Card org = parsed("FN:\r\nORG:Hillside Dental\r\n");
    // FN is filled and N is added after it, while ORG stays: the typed name replaces what was
    // shown, not the organisation.
    patchCard(org, fields("Mia", "Hill"));
    EXPECT_EQ(org.text(), cardText("FN:Mia Hill\r\nN:Hill;Mia;;;\r\nORG:Hillside Dental\r\n"));
}

TEST(CardFieldsTest, TheCardOfAnEntryWithoutOneHoldsTheFieldsAlone)
{
    // With no earlier card to tell region from postal code, the whole State / Zip text goes into
    // the region.
    EXPECT_EQ(cardOfEntry(fields("Ann", "Lee", "1 Main St", "Town", "ST")).text(),
              cardText("FN:Ann Lee\r\nN:Lee;Ann;;;\r\nADR:;;1 Main St;Town;ST;;\r\n"));
    // Fields without a value add no N or ADR, but FN is written even when empty, since a vCard 4.0
    // must have one.
    EXPECT_EQ(cardOfEntry({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}).text(),
              cardText("FN:\r\n"));
    // Comma, semicolon, backslash and newline are all escaped. In N a bare semicolon would start
    // the next part and move half the first name into another place.
    EXPECT_EQ(cardOfEntry(fields("a,b;c\\d\ne")).text(),
              cardText("FN:a\\,b\\;c\\\\d\\ne\r\nN:;a\\,b\\;c\\\\d\\ne;;;\r\n"));
}

} // namespace
