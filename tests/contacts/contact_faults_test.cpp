// Files as other software writes them, one small fixture of our own per fault seen when moving
// in: each gives the entries a person would fill in, keeps in its cards what no box shows, and
// says which character set it was read in.
#include "contacts/card_file_reader.h"
#include "contacts/csv_reader.h"
#include "contacts/input_error.h"
#include "tests/contacts/contact_fixtures.h"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<EntryValues>;

struct FaultCase {
    const char *file;
    Entries expected;
    const char *kept;    // the properties kept beyond the five fields, as the summary counts them
    const char *charset; // the set the file was read in, when not plain UTF-8
};

QString keptOf(const ReadReport &report)
{
    QStringList kept;
    for (const auto &[name, count] : report.kept)
        kept.append(QStringLiteral("%1 %2").arg(count).arg(name));
    return kept.join(QStringLiteral(", "));
}

TEST(ContactFaultsTest, EachFileReadsAsAPersonWouldFillTheBoxes)
{
    const FaultCase cases[] = {
        // a Windows code page, Shift_JIS, UTF-16 with a byte order mark
        {"fault-csv-windows-1252.csv",
         {texts("Zoë", "Brontë", "Rue de l'Église 4", "Besançon", "Doubs"),
          texts("José", "Núñez", "Calle Mayor 12", "Málaga", "Andalucía"),
          texts("Françoise", "Dürrenmatt", "Bahnhofstraße 9", "Zürich", "ZH"),
          texts("Søren", "Ærø", "Nørregade 3", "Århus", "Midtjylland")},
         "",
         "WINDOWS-1252"},
        {"fault-csv-shift-jis.csv",
         {texts("美咲", "高橋", "北1条西2丁目", "札幌市", "北海道"),
          texts("太郎", "山田", "丸の内一丁目", "千代田区", "東京都"),
          texts("花子", "鈴木", "栄三丁目", "名古屋市", "愛知県")},
         "",
         "SHIFT_JIS"},
        {"fault-vcard-utf-16.vcf", {texts("Ingrid", "Ödegaard")}, "1 TEL", "UTF-16LE"},
        {"fault-csv-utf-16.csv", {texts("Ingrid", "Ödegaard", "", "Tromsø")}, "", "UTF-16BE"},
        // the same files without the mark: UTF-16 told from the bytes
        {"fault-vcard-utf-16-no-mark.vcf", {texts("Ingrid", "Ödegaard")}, "1 TEL", "UTF-16LE"},
        {"fault-csv-utf-16-no-mark.csv", {texts("Ingrid", "Ödegaard", "", "Tromsø")}, "", "UTF-16BE"},
        // the extended part and PO box joined to the street; region, then postal code
        {"fault-vcard-extended-address.vcf",
         {texts("Nadia", "Okafor", "12 Willow Court, Apt 5, Lakeside"),
          texts("Pierre", "Lapointe", "PO Box 77, Suite D2-630, 2875 Laurier", "Quebec", "QC G1V 2M2")},
         "",
         ""},
        // a semicolon separator (and a decimal comma in a cell)
        {"fault-csv-semicolon.csv", {texts("Lena", "Vogt", "Lindenweg 2", "Kassel", "Hessen")}, "1 X-AMOUNT", ""},
        // German headers: names, address parts, phones, mail, firm, notes
        {"fault-csv-german-headers.csv",
         {texts("Jonas", "Keller", "Ahornweg 7", "Freiburg", "Baden-Württemberg 79098")},
         "1 EMAIL, 1 NOTE, 1 ORG, 2 TEL",
         ""},
        // rows with a trailing comma, and one shorter than the header
        {"fault-csv-trailing-comma.csv",
         {texts("Amara", "Diallo", "", "Dakar"), texts("Ben", "Ito", "", "Osaka"), texts("Cai")},
         "",
         ""},
        // a byte that is no UTF-8 in ORG; an 8-bit 2.1 card without CHARSET
        {"fault-vcard-8bit.vcf",
         {texts("Maja", "Lindqvist"), texts("Jürgen", "Müller", "Schloßallee 1", "Köln", "50667")},
         "1 ORG",
         "WINDOWS-1252"},
        // only a display name; only an organisation
        {"fault-vcard-no-name.vcf", {texts("Dr. Wren"), texts("Hillside Dental")}, "1 ORG, 1 TEL", ""},
        // a 2.1 ADR continued on the next line after a backslash
        {"fault-vcard-backslash.vcf", {texts("Tove", "Quist", "Storgatan 3", "Uppsala", "753 10")}, "1 TEL", ""},
        // ORG with a character cut in half: kept, mended, never a reason to refuse the file
        {"fault-vcard-cut-charset.vcf", {texts("Ida", "Berg")}, "1 ORG, 1 TEL", ""},
        // BASE64 on X- properties, a 2.1 picture folded and ended by a blank line
        {"fault-vcard-base64-x.vcf",
         {texts("Eva", "Holm"), texts("Per", "Lund")},
         "1 X-KEY, 1 X-MS-CARDPICTURE, 1 X-PIC",
         ""},
        // CR alone; CR, LF and CR LF mixed with a blank line before a fold; BEGIN:VCARD and
        // spaces; VERSION:4
        {"fault-vcard-line-ends.vcf",
         {texts("Aino", "Aalto"), texts("Bo", "Berg", "Kungsgatan 1", "Lund")},
         "1 NOTE, 1 TEL",
         ""},
        // TYPE=pref in 3.0 and 2.1: the preferred address fills the boxes
        {"fault-vcard-pref.vcf",
         {texts("Siv", "Sund", "Lillgatan 2", "Uppsala", "753 10"), texts("Ola", "Vik")},
         "1 ADR, 4 TEL",
         ""},
        {"fault-jcard.json",
         {texts("Elif", "Şahin", "Daire 4, Çiçek Sokak 8", "İzmir", "35210")},
         "1 CATEGORIES, 1 EMAIL, 1 TEL, 1 X-SHOE-SIZE",
         ""},
        {"fault-xcard.xml",
         {texts("Kofi", "Mensah", "14 Palm Avenue", "Accra", "Greater Accra GA-100")},
         "1 EMAIL, 1 NOTE, 1 ORG",
         ""},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = contactFixture(c.file);
        ContactsRead read;
        if (QByteArrayView(c.file).endsWith(".csv"))
            ASSERT_NO_THROW(read = readCsvFile(bytes, {}));
        else
            ASSERT_NO_THROW(read = readCardFile(bytes, {}));
        EXPECT_EQ(read.entries, c.expected);
        EXPECT_EQ(keptOf(read.report), QString::fromUtf8(c.kept));
        EXPECT_EQ(read.report.charset.name, QString::fromUtf8(c.charset));
        EXPECT_EQ(read.cards.size(), read.entries.size());
    }
}

// The card's lines, folds undone.
QStringList cardLines(const std::optional<QString> &card)
{
    return card ? QString(*card).replace(QStringLiteral("\r\n "), QString()).split(QStringLiteral("\r\n"))
                : QStringList();
}

TEST(ContactFaultsTest, WhatNoBoxShowsIsKeptAsItWasMeant)
{
    const struct {
        const char *file;
        std::size_t card;
        const char *line;
    } cases[] = {
        {"fault-vcard-cut-charset.vcf", 0, "ORG:Caf\xEF\xBF\xBD"},
        // binary as binary, in a data: URI, never decoded as text
        {"fault-vcard-base64-x.vcf", 0, "X-MS-CARDPICTURE:data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2Q=="},
        {"fault-vcard-base64-x.vcf", 1, "X-PIC:data:application/octet-stream;base64,QUJD"},
        {"fault-vcard-base64-x.vcf", 1, "X-KEY:data:application/octet-stream;base64,AAEC"},
        {"fault-vcard-line-ends.vcf", 0, "TEL:+358 40 000"},
        {"fault-vcard-line-ends.vcf", 1, "NOTE:first half second half"},
        // the preference as 4.0 says it
        {"fault-vcard-pref.vcf", 0, "TEL;TYPE=cell;PREF=1:+46 70 000"},
        {"fault-vcard-pref.vcf", 0, "ADR;TYPE=home;PREF=1:;;Lillgatan 2;Uppsala;;753 10;"},
        {"fault-vcard-pref.vcf", 1, "TEL;TYPE=CELL;PREF=1:+47 90 000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.line);
        const ContactsRead read = readCardFile(contactFixture(c.file), {});
        ASSERT_GT(read.cards.size(), c.card);
        const QStringList lines = cardLines(read.cards[c.card]);
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.line))) << lines.join(u'\n').toStdString();
    }
    // The mended value is named with its line, for the summary.
    const ContactsRead cut = readCardFile(contactFixture("fault-vcard-cut-charset.vcf"), {});
    ASSERT_EQ(cut.report.mended.size(), 1U);
    EXPECT_EQ(cut.report.mended[0].line, 4);
    EXPECT_TRUE(cut.report.mended[0].reason.contains(u"ORG")) << cut.report.mended[0].reason.toStdString();
}

TEST(ContactFaultsTest, ANamedCharsetIsUsedForEveryValueThatNamesNone)
{
    const QByteArray latin = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:M\xFCller;J\xFCrgen;;;\r\nEND:VCARD\r\n";
    const ContactsRead named = readCardFile(latin, {"ISO-8859-15", false});
    EXPECT_EQ(named.entries, Entries{texts("Jürgen", "Müller")});
    EXPECT_FALSE(named.report.charset.detected);
    EXPECT_EQ(named.report.charset.name, QStringLiteral("ISO-8859-15"));

    // A value with a CHARSET of its own keeps it.
    const QByteArray own = "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:\xC3\xBC;;;;\r\nEND:VCARD\r\n";
    EXPECT_EQ(readCardFile(own, {"WINDOWS-1252", false}).entries, Entries{texts("", "ü")});

    const QByteArray csv = "Nom;Pr\xE9nom\r\nL\xE9vy;Ana\xEFs\r\n";
    EXPECT_EQ(readCsvFile(csv, {"WINDOWS-1252", false}).entries, Entries{texts("Anaïs", "Lévy")});
}

TEST(ContactFaultsTest, SkipBadStoresTheGoodRowsAndListsEachBadOne)
{
    const QByteArray csv = "First Name,City\r\nAnn,Oslo\r\nBob,Rome,extra\r\nCy,Lima,,\r\n";
    EXPECT_THROW(readCsvFile(csv, {}), InputError);
    const ContactsRead read = readCsvFile(csv, {{}, true});
    EXPECT_EQ(read.entries, (Entries{texts("Ann", "", "", "Oslo"), texts("Cy", "", "", "Lima")}));
    ASSERT_EQ(read.report.skipped.size(), 1U);
    EXPECT_EQ(read.report.skipped[0].line, 3);

    const QByteArray json =
        R"([["vcard", [["fn", {}, "text", "Ann"]]], ["vcard", "broken"], ["vcard", [["fn", {}, "text", "Bob"]]]])";
    EXPECT_THROW(readCardFile(json, {}), InputError);
    const ContactsRead jcard = readCardFile(json, {{}, true});
    EXPECT_EQ(jcard.entries, (Entries{texts("Ann"), texts("Bob")}));
    EXPECT_EQ(jcard.report.skipped.size(), 1U);
}

} // namespace
