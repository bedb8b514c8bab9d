// A card as another program wrote it, read and patched in its own text: the five fields read
// from it, and only their lines rewritten.
#include "contacts/card_text.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

// An empty literal becomes an empty text and not Null, so a comparison with this entry also checks
// that a field without content reads as empty.
EntryValues entry(const char *first, const char *last, const char *address, const char *city, const char *state)
{
    return {QString::fromUtf8(first), QString::fromUtf8(last), QString::fromUtf8(address), QString::fromUtf8(city),
            QString::fromUtf8(state)};
}

// The work address stands before the preferred one, so taking simply the first ADR would give Work
// St 1. The group item1., the middle name M., the prefix Dr., the country and the folded NOTE fit
// none of the five fields and have to survive a patch.
const QByteArray kPhone = "BEGIN:VCARD\r\n"
                          "VERSION:3.0\r\n"
                          "UID:abc-1\r\n"
                          "FN:Jörg Kühn\r\n"
                          "item1.N;CHARSET=UTF-8:Kühn;Jörg;M.;Dr.;\r\n"
                          "TEL;TYPE=CELL:+49 1\r\n"
                          "ADR;TYPE=WORK:;;Work St 1;Bonn;NRW;53111;DE\r\n"
                          "ADR;TYPE=HOME,PREF:;Apt 2;Home\\, Street 5;Köln;NRW;50667;DE\r\n"
                          "NOTE:a long note that is folded over two lines by the phone that wrote it\r\n"
                          " , and goes on here\r\n"
                          "END:VCARD\r\n";

TEST(CardText, ReadsTheFiveFieldsFromNAndThePreferredAddress)
{
    // Apt 2 and the unescaped "Home, Street 5" are joined by a comma and a space, NRW and 50667 by
    // a space alone.
    EXPECT_EQ(fieldsOfCard(kPhone), entry("Jörg", "Kühn", "Apt 2, Home, Street 5", "Köln", "NRW 50667"));
    // Without an N the whole FN goes into the first field, with no attempt to split it into two
    // names.
    EXPECT_EQ(fieldsOfCard("BEGIN:VCARD\r\nFN:Acme Inc.\r\nEND:VCARD\r\n"), entry("Acme Inc.", "", "", "", ""));
    // The first component of N is the family name, so a lone one leaves the given name empty. Bare
    // LF line ends are read too.
    EXPECT_EQ(fieldsOfCard("BEGIN:VCARD\nN:Solo\nEND:VCARD\n"), entry("", "Solo", "", "", ""));
    // An empty FN counts as none, and the name then comes from the first component of ORG, without
    // Sales.
    EXPECT_EQ(fieldsOfCard("BEGIN:VCARD\r\nFN:\r\nORG:Acme;Sales\r\nEND:VCARD\r\n"), entry("Acme", "", "", "", ""));
    EXPECT_EQ(uidOfCard(kPhone), QStringLiteral("abc-1"));
}

TEST(CardText, RewritesOnlyTheLinesOfChangedFields)
{
    const struct {
        const char *name;
        EntryValues fields;
        // Pairs of old and new bytes, applied to kPhone to build the expected card; an empty list
        // demands the card back byte for byte. QByteArray::replace changes each occurrence, so the
        // old text has to be unique to its line.
        QList<QPair<QByteArray, QByteArray>> replaced;
    } cases[] = {
        {"nothing changed", entry("Jörg", "Kühn", "Apt 2, Home, Street 5", "Köln", "NRW 50667"), {}},
        {"the city",
         entry("Jörg", "Kühn", "Apt 2, Home, Street 5", "Bonn; Beuel", "NRW 50667"),
         {{"ADR;TYPE=HOME,PREF:;Apt 2;Home\\, Street 5;Köln;NRW;50667;DE",
           "ADR;TYPE=HOME,PREF:;Apt 2;Home\\, Street 5;Bonn\\; Beuel;NRW;50667;DE"}}},
        {"the street, which showed the extended part too",
         entry("Jörg", "Kühn", "Ring 1", "Köln", "NRW 50667"),
         {{"ADR;TYPE=HOME,PREF:;Apt 2;Home\\, Street 5;Köln;NRW;50667;DE",
           "ADR;TYPE=HOME,PREF:;;Ring 1;Köln;NRW;50667;DE"}}},
        {"the region, the postal code kept",
         entry("Jörg", "Kühn", "Apt 2, Home, Street 5", "Köln", "Rhineland 50667"),
         {{";Köln;NRW;50667;DE", ";Köln;Rhineland;50667;DE"}}},
        {"the family name",
         entry("Jörg", "Kühne", "Apt 2, Home, Street 5", "Köln", "NRW 50667"),
         {{"item1.N;CHARSET=UTF-8:Kühn;Jörg;M.;Dr.;", "item1.N;CHARSET=UTF-8:Kühne;Jörg;M.;Dr.;"},
          {"FN:Jörg Kühn", "FN:Jörg Kühne"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray expected = kPhone;
        for (const auto &[from, to] : c.replaced)
            expected.replace(from, to);
        const QByteArray patched = cardWithFields(kPhone, c.fields);
        EXPECT_EQ(patched.toStdString(), expected.toStdString());
        // Reading back catches a part left behind: had Apt 2 stayed when the street became Ring 1,
        // the address would read "Apt 2, Ring 1".
        EXPECT_EQ(fieldsOfCard(patched), c.fields);
    }
}

TEST(CardText, AddsWhatACardLacksAndFoldsLongLines)
{
    const QByteArray bare = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:u\r\nEND:VCARD\r\n";
    // 80 times é is 160 octets in UTF-8, so the ADR line cannot fit in 75 and has to be folded.
    const EntryValues fields = entry("Ann", "Lee", QString(80, u'é').toUtf8().constData(), "Oslo", "");
    const QByteArray patched = cardWithFields(bare, fields);
    EXPECT_EQ(fieldsOfCard(patched), fields);
    // The missing lines go in after UID and before END, with the family name first in N and the
    // given name first in FN.
    EXPECT_TRUE(patched.startsWith("BEGIN:VCARD\r\nVERSION:4.0\r\nUID:u\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\nADR:"));
    EXPECT_TRUE(patched.endsWith("END:VCARD\r\n"));
    for (const QByteArray &line : patched.split('\n'))
        EXPECT_LE(line.size(), 76) << line.toStdString(); // 75 octets and the CR
    EXPECT_TRUE(QString::fromUtf8(patched).isValidUtf16());

    // Even with five empty fields a new card gets its FN line, left empty, and the UID it was
    // given.
    const QByteArray made = newCard(entry("", "", "", "", ""), QStringLiteral("x-1"));
    EXPECT_TRUE(made.contains("\r\nFN:\r\n")) << made.toStdString();
    EXPECT_EQ(uidOfCard(made), QStringLiteral("x-1"));

    // The new note goes last before END; its comma is escaped, its colon is not.
    const QByteArray noted = cardWithNote(kPhone, QStringLiteral("Sync conflict, City: Bonn"));
    EXPECT_TRUE(noted.endsWith("NOTE:Sync conflict\\, City: Bonn\r\nEND:VCARD\r\n")) << noted.toStdString();
}

// A 2.1 card reads as an import reads it: quoted-printable with a soft line break, CHARSET, bare
// TYPE values. A rewritten line is one a 2.1 reader takes: CHARSET=UTF-8 for more than ASCII,
// quoted-printable for a line break, a comma as itself.
TEST(CardText, ReadsAndPatchesAVersion21CardAsAnImportReadsIt)
{
    const QByteArray card = "BEGIN:VCARD\r\n"
                            "VERSION:2.1\r\n"
                            "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgens;J=C3=B6rg\r\n"
                            "TEL;HOME;VOICE:+49 30 1234\r\n"
                            "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Hauptstra=C3=9Fe 5;Berl=\r\n"
                            "in;;10115;DE\r\n"
                            "END:VCARD\r\n";
    // The region is empty here, so the last field is the postal code alone, with no space before
    // it.
    EXPECT_EQ(fieldsOfCard(card), entry("Jörg", "Jürgens", "Hauptstraße 5", "Berlin", "10115"));

    const struct {
        const char *name;
        EntryValues fields;
        // The whole rewritten line with its line end. The bare HOME comes back as TYPE=HOME, and
        // the line feed in the street as =0D=0A, which reads back as a single line feed.
        QByteArray adr;
    } cases[] = {
        {"the city", entry("Jörg", "Jürgens", "Hauptstraße 5", "Köln, Süd", "10115"),
         "ADR;TYPE=HOME;CHARSET=UTF-8:;;Hauptstraße 5;Köln, Süd;;10115;DE\r\n"},
        {"a street of two lines", entry("Jörg", "Jürgens", "Hof 2\nHaus 5", "Berlin", "10115"),
         "ADR;TYPE=HOME;ENCODING=QUOTED-PRINTABLE:;;Hof 2=0D=0AHaus 5;Berlin;;10115;DE\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray patched = cardWithFields(card, c.fields);
        EXPECT_EQ(fieldsOfCard(patched), c.fields);
        EXPECT_TRUE(patched.contains(c.adr)) << patched.toStdString();
        // All that precedes the address stays as it was, even the quoted-printable N and the bare
        // HOME and VOICE of TEL, because only the address changed.
        EXPECT_TRUE(patched.startsWith(card.left(card.indexOf("ADR;")))) << patched.toStdString();
        EXPECT_TRUE(patched.endsWith("DE\r\nEND:VCARD\r\n")) << patched.toStdString();
    }
}

} // namespace
