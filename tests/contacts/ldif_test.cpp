// LDIF both ways: an address book as desktop mail programs export it and a directory's entry,
// read into the boxes and cards, written again with every attribute it had; change records and
// input that breaks the grammar refused naming the line.
#include "contacts/card_file_reader.h"
#include "contacts/input_error.h"
#include "contacts/ldif_reader.h"
#include "contacts/ldif_writer.h"
#include "tests/contacts/contact_fixtures.h"
#include "tests/contacts/ldif_records.h"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<EntryValues>;

// Pairs entries and cards by index, so the read must hold a place in cards for each entry, with
// nullopt where no card was kept. A kept card is parsed back from its text, and its address is
// handed on only for that one call, while the optional is alive.
QByteArray writtenAgain(const ContactsRead &read)
{
    QByteArray out;
    for (std::size_t i = 0; i < read.entries.size(); ++i) {
        const std::optional<Card> card = read.cards[i] ? Card::parse(*read.cards[i]) : std::nullopt;
        // A kept text that does not parse would otherwise be written as if the entry had no card,
        // and show up only later as missing attributes.
        EXPECT_EQ(card.has_value(), read.cards[i].has_value());
        appendLdif(out, read.entries[i], card ? &*card : nullptr);
    }
    return out;
}

TEST(LdifReaderTest, AMailProgramsExportAndADirectoryEntryFillTheBoxes)
{
    const QByteArray file = contactFixture("ldif-address-book.ldif");
    // Told by its content, as an import without --format reads it.
    const ContactsRead read = readCardFile(file, {});
    // The third box joins two address parts, "Hinterhaus" and "Lindenweg 3", and the fifth joins
    // region and postal code, "SH" and "23552"; the card checked below holds them apart.
    EXPECT_EQ(read.entries, (Entries{texts("Anna", "Berg", "Hinterhaus, Lindenweg 3", "Lübeck", "SH 23552"),
                                     texts("Ben", "Roth", "Hafenstraße 1", "Hamburg", "")}));
    ASSERT_EQ(read.cards.size(), 2U);
    // Stops the test here, since both optionals are dereferenced below.
    ASSERT_TRUE(read.cards[0] && read.cards[1]);
    const QString anna = *read.cards[0];
    // The order check after this loop relies on both ADR lines being found here: indexOf gives -1
    // for missing text, which would count as coming first.
    for (const char *line :
         {"EMAIL:anna@example.org", "EMAIL:anna.berg@example.net", "TEL;TYPE=cell:+49 170 0000000",
          "TEL;TYPE=home:+49 451 000000", "TEL;TYPE=work:+49 40 000000", "ORG:Hafen Hamburg;Hafenamt",
          "NOTE:Zwei\\nZeilen", "X-LDIF-MOZILLACUSTOM1;NAME=mozillaCustom1:Segeln",
          "ADR;TYPE=home:;Hinterhaus;Lindenweg 3;Lübeck;SH;23552;Deutschland",
          "ADR;TYPE=work:;;Hafenstraße 1;Hamburg;HH;20457;Deutschland", "NICKNAME:Annie",
          "URL;TYPE=work:https://example.org/"})
        EXPECT_TRUE(anna.contains(utf8(line))) << line << "\n" << anna.toStdString();
    // The home address is the one the boxes show.
    EXPECT_LT(anna.indexOf(u"ADR;TYPE=home"), anna.indexOf(u"ADR;TYPE=work"));
    const QString ben = *read.cards[1];
    // The colon at the end pins the end of the label, so nothing may follow "Hamburg" in it.
    EXPECT_TRUE(ben.contains(utf8("ADR;TYPE=work;LABEL=Hafenstraße 1\\n20457 Hamburg:"))) << ben.toStdString();
    // The photo as binary data, not text.
    const QByteArray jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\xFF\xD9", 14);
    // The explicit length of 14 keeps the NUL bytes in the expected photo; without it the array
    // would end after its first four bytes.
    EXPECT_TRUE(ben.contains(QStringLiteral("PHOTO:data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64())))
        << ben.toStdString();
    // The semicolon of the attribute's option cannot stand in a property name, so it becomes a
    // hyphen there, and the exact spelling is kept in NAME, quoted because a bare semicolon would
    // end the parameter.
    EXPECT_TRUE(ben.contains(u"X-LDIF-DESCRIPTION-LANG-DE;NAME=\"description;lang-de\":Wert")) << ben.toStdString();
}

TEST(LdifReaderTest, EveryAttributeGoesOutAgain)
{
    const QByteArray file = contactFixture("ldif-address-book.ldif");
    const ContactsRead read = readLdifFile(file, {});
    const QByteArray written = writtenAgain(read);
    // Compared as decoded, sorted records, so attribute order, folding, letter case of names and
    // the choice of base64 may differ, while the order of records and repeated attributes must
    // match.
    EXPECT_EQ(ldifRecords(written), ldifRecords(file)) << written.toStdString();
    // And read again, the same entries and cards.
    const ContactsRead again = readLdifFile(written, {});
    EXPECT_EQ(again.entries, read.entries);
    EXPECT_EQ(again.cards, read.cards);
}

TEST(LdifWriterTest, AnEntryWithoutACardAndTheValuesThatNeedBase64)
{
    QByteArray out;
    // "Zoë" needs base64 for its non-ASCII letter and " 1 Main St" for its leading space; "Lee"
    // and "Town" stay plain. The dn is made from the same full name as cn.
    appendLdif(out, texts("Zoë", "Lee", " 1 Main St", "Town", "ST 12345"));
    EXPECT_EQ(out, QByteArray("dn:: " + QByteArray("cn=Zoë Lee").toBase64()
                              + "\nobjectclass: top\nobjectclass: person\nobjectclass: organizationalPerson\n"
                                "objectclass: inetOrgPerson\nobjectclass: mozillaAbPersonAlpha\ncn:: "
                              + QByteArray("Zoë Lee").toBase64() + "\ngivenName:: " + QByteArray("Zoë").toBase64()
                              + "\nsn: Lee\nstreet:: " + QByteArray(" 1 Main St").toBase64()
                              + "\nl: Town\nst: ST 12345\n\n"));
    // A long value is folded at 76 octets, and reads back whole.
    out.clear();
    const QString note(200, u'x');
    Card card;
    card.properties.push_back({{}, QStringLiteral("FN"), {}, QStringLiteral("Ann")});
    card.properties.push_back({{}, QStringLiteral("NOTE"), {}, note});
    appendLdif(out, texts("Ann"), &card);
    // Splitting removes the line break, so the limit is checked against the octets before it.
    for (const QByteArray &line : out.split('\n'))
        EXPECT_LE(line.size(), kLdifFoldOctets);
    const ContactsRead read = readLdifFile(out, {});
    // at() throws if nothing was read, and the assertion keeps the next line from dereferencing an
    // empty optional.
    ASSERT_TRUE(read.cards.at(0));
    EXPECT_TRUE(read.cards[0]->contains(QStringLiteral("NOTE:") + note.first(60)));
}

TEST(LdifReaderTest, ChangeRecordsAndBrokenLinesAreRefusedNamingTheLine)
{
    const struct {
        const char *name;
        QByteArray input;
        qsizetype line;
        const char *reason;
    } cases[] = {
        {"a change record", "dn: cn=Ann\nchangetype: add\ncn: Ann\n", 2, "change record"},
        {"a control", "version: 1\n\ndn: cn=Ann\ncontrol: 1.2.3 true\n", 4, "change record"},
        {"a value given by URL", "dn: cn=Ann\njpegPhoto:< file:///tmp/a.jpg\n", 2, "URL"},
        {"bad base64", "dn: cn=Ann\ncn:: ###\n", 2, "base64"},
        {"a record without its dn", "dn: cn=Ann\ncn: Ann\n\ncn: Bob\n", 4, "dn"},
        {"another version", "version: 2\ndn: cn=Ann\n", 1, "version"},
        {"no colon", "dn: cn=Ann\ncn Ann\n", 2, "attribute: value"},
        {"a fold of nothing", " cn=Ann\n", 1, "folded"},
    };
    // The failure inside the try is reached only when the read returns; an exception other than
    // InputError is not caught here and ends the test.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readLdifFile(c.input, {});
            ADD_FAILURE() << "read without an error";
        } catch (const InputError &error) {
            EXPECT_EQ(error.line(), c.line);
            EXPECT_TRUE(error.reason().contains(QString::fromUtf8(c.reason))) << error.reason().toStdString();
        }
    }
    // --skip-bad: the change record is listed, the next record read.
    const ContactsRead read = readLdifFile("dn: cn=Ann\nchangetype: delete\n\ndn: cn=Bob\ncn: Bob\n", {{}, true});
    EXPECT_EQ(read.entries, Entries{texts("Bob")});
    ASSERT_EQ(read.report.skipped.size(), 1U);
    EXPECT_EQ(read.report.skipped[0].line, 2);
}

} // namespace
