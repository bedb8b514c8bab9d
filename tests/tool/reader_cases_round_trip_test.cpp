// Files real software writes, through a book: each imports with the entries a person would fill
// in, and its export gives back what the file said beyond them (vCard lines compared without the
// program's parser; LDIF records compared attribute by attribute).
#include "tests/contacts/contact_fixtures.h"
#include "tests/contacts/ldif_records.h"
#include "tests/support/book_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/card_transfer.h"
#include "tool/book_transfer.h"

#include <gtest/gtest.h>

namespace {

// Contact files in vCard, LDIF and CSV go through a book and out again. Each is read into entries,
// which fill the five fields, and cards, which carry the rest; both are stored together, and the
// exports are made from the book. The tests check the rows first, then look for the details that
// have no field in a vCard or LDIF export. The table of card cases makes a book for each file
// instead of using the fixture's.
class ReaderCasesRoundTripTest : public ::testing::Test {
protected:
    QString book() const { return dir.path(QStringLiteral("book.mdb")); }

    // The format is what the caller names, but the content can overrule it: the LDIF test passes
    // VCard and still gets LDIF records.
    void import(const QByteArray &file, ContactFormat format)
    {
        const ReadContacts read = readContacts(file, format);
        importInto(book(), read.entries, read.cards);
    }

    TempDir dir;
};

TEST_F(ReaderCasesRoundTripTest, LdifThroughTheBookGivesEveryAttributeBack)
{
    const QByteArray file = contactFixture("ldif-address-book.ldif");
    import(file, ContactFormat::VCard); // told by its content
    EXPECT_EQ(readBook(book()), (std::vector<Row>{row("Anna", "Berg", "Hinterhaus, Lindenweg 3", "Lübeck", "SH 23552"),
                                                  row("Ben", "Roth", "Hafenstraße 1", "Hamburg", "")}));
    const QByteArray exported = exportBook(book(), ContactFormat::Ldif);
    // The fixture itself is the expected value, parsed by the same helper as the export, so an
    // attribute that is lost, added or altered on the way fails here.
    EXPECT_EQ(ldifRecords(exported), ldifRecords(file)) << exported.toStdString();
    // And the same book as vCard keeps the attributes no property stands for.
    const QList<QByteArray> vcard = unfoldedLines(exportBook(book(), ContactFormat::VCard));
    // The property name is upper case, so the NAME parameter keeps the attribute's own spelling,
    // mozillaCustom1.
    EXPECT_TRUE(vcard.contains("X-LDIF-MOZILLACUSTOM1;NAME=mozillaCustom1:Segeln"));
}

TEST_F(ReaderCasesRoundTripTest, AMailProgramsLocalizedCsvKeepsBothAddresses)
{
    import(contactFixture("mail-program-home-de.csv"), ContactFormat::Csv);
    // The row takes the home address; the business one has no field and lives only in the card.
    // at() throws on an empty book, where an index would be undefined.
    EXPECT_EQ(readBook(book()).at(0), row("Anna", "Berg", "Hinterhaus, Lindenweg 3", "Lübeck", "SH 23552"));
    const QList<QByteArray> vcard = unfoldedLines(exportBook(book(), ContactFormat::VCard));
    // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
    // and the b, e and c of "beck" would be read as part of it. The same goes for the e after \x9F
    // below.
    EXPECT_TRUE(vcard.contains("ADR;TYPE=home:;Hinterhaus;Lindenweg 3;L\xC3\xBC"
                               "beck;SH;23552;Deutschland"));
    EXPECT_TRUE(vcard.contains("ADR;TYPE=work:;;Hafenstra\xC3\x9F"
                               "e 1;Hamburg;HH;20457;Deutschland"));
    EXPECT_TRUE(vcard.contains("EMAIL:anna@example.org"));
    // The LDIF export writes the home address as home and the business one as work.
    const std::vector<LdifRecord> ldif = ldifRecords(exportBook(book(), ContactFormat::Ldif));
    // Stops the test here if nothing was exported, as ldif[0] on an empty vector is undefined.
    ASSERT_FALSE(ldif.empty());
    const LdifRecord &anna = ldif[0];
    // Attribute names are looked up in lower case. The city tells the two addresses apart: Lübeck
    // is the home one, Hamburg the business one.
    EXPECT_NE(std::find(anna.begin(), anna.end(),
                        std::pair<QByteArray, QByteArray>("mozillahomelocalityname", "L\xC3\xBC"
                                                                                     "beck")),
              anna.end());
    EXPECT_NE(std::find(anna.begin(), anna.end(), std::pair<QByteArray, QByteArray>("l", "Hamburg")), anna.end());
}

TEST_F(ReaderCasesRoundTripTest, EachCardCaseExportsWhatItSaidBeyondTheFields)
{
    // Each listed line must appear whole in the export, in any position; other lines are not
    // looked at. The bytes EF BF BD are the UTF-8 replacement character, standing where the
    // character was cut. A case with an empty list still checks the entry count and the second
    // reading.
    const struct {
        const char *file;
        std::vector<QByteArray> lines; // among the export's
    } cases[] = {
        {"fault-vcard-cut-charset.vcf", {"ORG:Caf\xEF\xBF\xBD", "TEL;TYPE=CELL:+46 70 000 00 01"}},
        {"fault-vcard-base64-x.vcf",
         {"X-MS-CARDPICTURE:data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2Q==",
          "X-PIC:data:application/octet-stream;base64,QUJD"}},
        {"fault-vcard-line-ends.vcf", {"TEL:+358 40 000", "NOTE:first half second half"}},
        {"fault-vcard-pref.vcf",
         {"TEL;TYPE=cell;PREF=1:+46 70 000", "ADR;TYPE=work:;;Storgatan 1;Stockholm;;111 22;",
          "ADR;TYPE=home;PREF=1:;;Lillgatan 2;Uppsala;;753 10;"}},
        {"fault-vcard-utf-16-no-mark.vcf", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh folder for each case, since an import adds to the book it finds and the counts
        // below would include the entries of earlier cases.
        TempDir own;
        const QString path = own.path(QStringLiteral("book.mdb"));
        const ReadContacts read = readContacts(contactFixture(c.file), ContactFormat::VCard);
        importInto(path, read.entries, read.cards);
        // Only the number is compared here; the fields are compared at the end of the loop, after
        // the export has been read again.
        EXPECT_EQ(readBook(path).size(), read.entries.size());
        const QList<QByteArray> exported = unfoldedLines(exportBook(path, ContactFormat::VCard));
        for (const QByteArray &line : c.lines)
            EXPECT_TRUE(exported.contains(line)) << line.toStdString() << "\n" << exported.join('\n').toStdString();
        // Read again, the export gives the same entries.
        EXPECT_EQ(readContacts(exportBook(path, ContactFormat::VCard), ContactFormat::VCard).entries, read.entries);
    }
}

TEST_F(ReaderCasesRoundTripTest, Utf16WithoutAMarkImportsAndExportsItsPhone)
{
    import(contactFixture("fault-vcard-utf-16-no-mark.vcf"), ContactFormat::VCard);
    EXPECT_EQ(readBook(book()).at(0), row("Ingrid", "Ödegaard"));
    const QList<QByteArray> vcard = unfoldedLines(exportBook(book(), ContactFormat::VCard));
    // Any line that begins with TEL will do, so neither the number nor its parameters are fixed by
    // this test.
    EXPECT_TRUE(std::any_of(vcard.begin(), vcard.end(), [](const QByteArray &line) { return line.startsWith("TEL"); }))
        << vcard.join('\n').toStdString();
}

} // namespace
