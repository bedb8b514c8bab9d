// CSV both ways: the exact bytes written, files as mail programs and web address books export
// them (header names in their forms, quoted cells over lines), and input that breaks RFC 4180.
#include "contacts/csv_columns.h"
#include "contacts/csv_reader.h"
#include "contacts/csv_writer.h"
#include "contacts/input_error.h"
#include "tests/contacts/contact_fixtures.h"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<EntryValues>;

TEST(CsvWriterTest, HeaderRowsAndQuotingAsRfc4180)
{
    // The header and rows are appended to one buffer, so the single comparison below also fixes
    // their order and that nothing stands between or after them.
    QByteArray out;
    appendCsvHeader(out);
    // Three cells need quotes, each for a different reason: a comma, a quote, which is doubled
    // inside the cell, and a line break, which is written as it is.
    appendCsvRow(out, 1, texts("Ann", "Lee", "1 Main St, Apt 2", "Say \"hi\"", "two\r\nlines"));
    // Null and the empty text both come out as an empty cell, so the file does not tell them
    // apart. A semicolon and characters beyond ASCII call for no quotes, but a lone line feed
    // does.
    appendCsvRow(
        out, 2,
        {std::nullopt, QString(), QStringLiteral("semi;colon"), QStringLiteral("東京"), QStringLiteral("x\ny")});
    EXPECT_EQ(out, QByteArray("ID,FirstName,LastName,Address,City,StateOrProvince\r\n"
                              "1,Ann,Lee,\"1 Main St, Apt 2\",\"Say \"\"hi\"\"\",\"two\r\nlines\"\r\n"
                              "2,,,semi;colon,\xE6\x9D\xB1\xE4\xBA\xAC,\"x\ny\"\r\n"));
}

TEST(CsvReaderTest, FilesAsMailProgramsAndWebAddressBooksExportThem)
{
    const CsvEntries mail = readCsvEntries(contactFixture("mail-program.csv"));
    // The postal code follows the state; the columns no box shows go into the cards.
    EXPECT_EQ(mail.entries, (Entries{texts("Marta", "Kowalczyk", "12 Orchard Lane", "Springfield", "Illinois 62701"),
                                     texts("Grace", "Whitfield", "PO Box 17", "", "Yukon Y1A 0A1")}));
    EXPECT_EQ(mail.ignoredColumns, (QStringList{"Middle Name", "Title", "Suffix", "E-mail Address", "Notes"}));

    const CsvEntries web = readCsvEntries(contactFixture("web-address-book.csv"));
    EXPECT_EQ(web.entries, (Entries{texts("Priya", "Raman", "221 Lakeview Drive", "SPRINGFIELD", "Missouri 65801"),
                                    texts("Ananda", "", "Flat 2, \"The Old Mill\"", "Kandy", "Central Province")}));
    EXPECT_EQ(web.ignoredColumns, (QStringList{"Name", "Additional Name", "E-mail 1 - Value", "Address 1 - Type",
                                               "Address 1 - Formatted"}));
}

TEST(CsvReaderTest, TheHomeAddressElseTheBusinessOneElseTheOtherInEachLanguage)
{
    // The same four rows in the mail program's export in five languages: home and business,
    // business alone, other alone, a home postal code alone.
    for (const char *language : {"de", "fr", "es", "it", "nl"}) {
        SCOPED_TRACE(language);
        const QByteArray name = QByteArray("mail-program-home-") + language + ".csv";
        const ContactsRead read = readCsvFile(contactFixture(name.constData()), {});
        // Anna's address joins two parts with a comma, and her last field joins state and postal
        // code with a space. Dora has a postal code alone, which must come out with no space
        // before it.
        EXPECT_EQ(read.entries, (Entries{texts("Anna", "Berg", "Hinterhaus, Lindenweg 3", "Lübeck", "SH 23552"),
                                         texts("Ben", "Roth", "Hafenstraße 1", "Hamburg", "HH 20457"),
                                         texts("Clara", "Weiss", "Am Deich 9", "Husum", "SH 25813"),
                                         texts("Dora", "Falk", "", "", "23552")}));
        // Nothing is lost: both of Anna's addresses are in her card, the shown one first.
        ASSERT_EQ(read.cards.size(), 4U);
        // A failed ASSERT returns from the whole test, so an empty cards[0] is not read below; the
        // languages after it are then not tried.
        ASSERT_TRUE(read.cards[0]);
        const qsizetype homeAt =
            read.cards[0]->indexOf(utf8("ADR;TYPE=home:;Hinterhaus;Lindenweg 3;Lübeck;SH;23552;Deutschland"));
        const qsizetype workAt =
            read.cards[0]->indexOf(utf8("ADR;TYPE=work:;;Hafenstraße 1;Hamburg;HH;20457;Deutschland"));
        // indexOf gives -1 for text it does not find. Without this check a missing home address
        // would let the next one pass, since any position found is greater than -1.
        EXPECT_GE(homeAt, 0) << read.cards[0]->toStdString();
        EXPECT_GT(workAt, homeAt) << read.cards[0]->toStdString();
        EXPECT_EQ(read.report.addressesFromColumns, 4);
    }
}

TEST(CsvColumnsTest, HeaderNamesInTheirCommonFormsFindTheirField)
{
    // The numbers are positions in an entry, from 0 for the first name to 4 for the state. Case,
    // spaces, underscores and hyphens make no difference in these names, but "Home Street 2" must
    // find nothing: beginning like a known name is not enough.
    const struct {
        const char *header;
        std::optional<std::size_t> field;
    } cases[] = {
        {"FirstName", 0},
        {"first name", 0},
        {"GIVEN_NAME", 0},
        {"Given Name", 0},
        {"LastName", 1},
        {"Family Name", 1},
        {"surname", 1},
        {"last-name", 1},
        {"Address", 2},
        {"Street", 2},
        {"Home Street", 2},
        {"Address 1 - Street", 2},
        {"City", 3},
        {"LOCALITY", 3},
        {"Home City", 3},
        {"StateOrProvince", 4},
        {"State", 4},
        {"Region", 4},
        {"Province", 4},
        {"State/Province", 4},
        {"Phone", std::nullopt},
        {"", std::nullopt},
        {"Home Street 2", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        // Both sides are optionals, so a header without a field equals only nullopt and is not
        // mistaken for field 0.
        EXPECT_EQ(csvColumnNamed(QString::fromUtf8(c.header)).field, c.field);
    }
    EXPECT_TRUE(csvColumnNamed(QStringLiteral("id")).isId);
}

TEST(CsvReaderTest, TheClosestNameWinsAndMissingColumnsAreEmptyTexts)
{
    // Both street columns could fill the address. "Street" is the closer name and wins although it
    // comes second, so the address is "home" and "Business Street" is listed as ignored. The 7
    // under ID is neither a value of the entry nor an ignored column.
    const CsvEntries read = readCsvEntries("Business Street,Street,ID,Surname,City\r\nwork,home,7,Lee,Town\r\n");
    EXPECT_EQ(read.entries, (Entries{texts("", "Lee", "home", "Town", "")}));
    EXPECT_EQ(read.ignoredColumns, QStringList{"Business Street"});
}

TEST(CsvReaderTest, LineEndsQuotesEmptyLinesAndTheLastRowWithoutABreak)
{
    // The header ends in a lone line feed and the rows in CR LF, with an empty line after each
    // that gives no entry. The quoted city keeps its comma and line break, and each doubled quote
    // becomes one. The last row begins with a quoted empty cell, so it is a row and not an empty
    // line.
    const CsvEntries read = readCsvEntries("FirstName,City\n\nAnn,\"a,\"\"b\"\"\r\nc\"\r\n\r\n\"\",x");
    EXPECT_EQ(read.entries, (Entries{texts("Ann", "", "", "a,\"b\"\r\nc"), texts("", "", "", "x")}));
}

TEST(CsvReaderTest, ASeparatorInsideQuotesDoesNotCountForTheHeader)
{
    // One comma inside quotes and one semicolon outside: the semicolon separates.
    const CsvEntries read = readCsvEntries("\"Name, Vorname\";Ort\r\n\"M\xC3\xBCller, J\xC3\xB6rg\";Berlin\r\n");
    // Split at the semicolon, the quoted name stays one cell under a column no field takes, and
    // Berlin falls under Ort, which is read as the city.
    EXPECT_EQ(read.entries, (Entries{texts("", "", "", "Berlin")}));
    EXPECT_EQ(read.ignoredColumns, QStringList{"Name, Vorname"});
}

TEST(CsvReaderTest, AQuoteInsideACellThatDoesNotBeginWithOneIsACharacterOfIt)
{
    // The literal is split after \xB0 because a hex escape takes every hex digit that follows, and
    // the 3 and 6 would become part of it.
    const CsvEntries read = readCsvEntries("First Name,City,Notes\r\nAnn,37\xC2\xB0"
                                           "36'37.8\"N,say \"hi\"\r\n");
    EXPECT_EQ(read.entries, (Entries{texts("Ann", "", "", "37°36'37.8\"N")}));
    ContactsRead withCard = readCsvFile("First Name,Notes\r\nAnn,say \"hi\"\r\n", {});
    ASSERT_TRUE(withCard.cards[0]);
    EXPECT_TRUE(withCard.cards[0]->contains(QStringLiteral("NOTE:say \"hi\"")));
}

struct ErrorCase {
    const char *name;
    QByteArray input;
    qsizetype line;
    // A fragment the message must contain, so the rest of its wording can change without breaking
    // the test.
    const char *reason;
};

TEST(CsvReaderTest, InputThatBreaksTheGrammarIsRefusedNamingItsLine)
{
    // One byte over the limit, the smallest cell that must be refused.
    const QByteArray huge = "City\r\n" + QByteArray(kMaxCsvCellBytes + 1, 'x');
    const ErrorCase cases[] = {
        {"an empty file", "", 1, "no header row"},
        {"no known column", "Phone,E-mail\r\n1,2\r\n", 1, "names none"},
        {"too many cells", "FirstName\r\nAnn,X\r\n", 2, "2 cells"},
        {"a quote left open", "City\r\nx\r\n\"abc\r\ndef\r\n", 3, "not closed"},
        {"text after a closing quote", "City\r\n\"a\"b\r\n", 2, "follows a closing quote"},
        {"a lone carriage return", "City\rx\r\n", 1, "carriage return"},
        {"bytes valid in no character set tried", "City\r\nok\r\n\x81\x8D\r\n", 1, "--charset"},
        {"a NUL character", QByteArray("City\r\na\0b\r\n", 11), 2, "NUL"},
        {"the line of a cell after a quoted line break", "City,State\r\n\"a\nb\",\"c\"d\r\n", 3, "closing quote"},
        {"a huge cell", huge, 2, "longer than"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readCsvEntries(c.input);
            // Reached only when nothing was thrown; without it, input wrongly accepted would pass
            // the test.
            ADD_FAILURE() << "read without an error";
        } catch (const InputError &error) {
            EXPECT_EQ(error.line(), c.line);
            EXPECT_TRUE(error.reason().contains(QString::fromUtf8(c.reason))) << error.reason().toStdString();
        }
    }
}

} // namespace
