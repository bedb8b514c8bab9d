// Export, then import into an empty book, gives the same entries, in both formats, for values
// that stress every rule (accents, CJK, commas, semicolons, quotes, line breaks, backslashes,
// 1,000-character values, Null and empty fields); what neither format can carry is lost only as
// documented: Null comes back as the empty text, and in a vCard every line break as LF. The CSV
// written is also read back by Python's csv module. A copy keeps everything, Null included.
#include "base/failure.h"
#include "tests/contacts/contact_fixtures.h"
#include "tests/support/book_fixture.h"
#include "tests/support/jet_fixture.h"
#include "tests/support/temp_dir.h"
#include "tool/book_transfer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>

// The format's name, beside the type for gtest to find, so the names ctest lists carry no bytes.
void PrintTo(ContactFormat format, std::ostream *out)
{
    *out << (format == ContactFormat::VCard ? "vCard" : "CSV");
}

namespace {

using Entries = std::vector<EntryValues>;

// Book rows that strain quoting, escaping and line ends. The first-name and other fields are
// chosen to end in backslashes, quotes, blanks or a CR, where a writer or reader most easily loses
// a character.
std::vector<Row> hardValues()
{
    static const std::string thousand = [] {
        std::string s;
        const char *const pieces[] = {"é", "東", ",", ";", "\"", "\\", "a", " ", "\n"};
        // As 7 and 9 share no factor, the index runs through all nine pieces before repeating: 0,
        // 7, 5, 3, 1, 8, 6, 4, 2. Each piece is one character, so the text has exactly 1,000
        // characters, though more bytes.
        for (int i = 0; i < 1000; ++i)
            s += pieces[(i * 7) % 9];
        return s;
    }();
    return {
        row("Zoë", "Ñúñez", "Hauptstraße 1", "München", "Québec"),
        row("美咲", "高橋", "北1条西2丁目", "札幌市", "北海道"),
        row("Smith, Jr.", "O;Neil", "1 Main St, Apt 2; rear", "a,b;c", ";,"),
        row("\"Bud\"", "O'Hara", "Flat 2, \"The Old Mill\"", "\"", "\"\""),
        row("two\nlines", "\n", "a\r\nb", "\n\n", "end\r"),
        row("C:\\dir", "\\n", "\\;\\,", "back\\", "\\"),
        row(" Ann ", "  ", "\ttab", "x ", " "),
        row(thousand.c_str(), thousand.c_str(), thousand.c_str(), thousand.c_str(), thousand.c_str()),
        row("<null>", "", "<null>", "", "<null>"),
        row("", "", "", "", ""),
        row("<null>", "Lee", "<null>", "<null>", "Yukon"),
        row("\xF0\x9F\x98\x80 emoji", "mark\xEF\xBB\xBF", "tab\there", "Zürich", "ZH"),
    };
}

// What an import gives back for `rows`: the empty text for Null, and for a vCard LF for CR LF or CR.
std::vector<Row> afterImport(std::vector<Row> rows, ContactFormat format)
{
    for (Row &r : rows) {
        for (FieldValue &value : r) {
            // Null must be replaced first, since the vCard step below reaches through the
            // optional.
            if (!value)
                value = QString();
            // CR LF is replaced before the lone CR. The other way round, "a\r\nb" would become
            // "a\n\nb" instead of "a\nb".
            if (format == ContactFormat::VCard)
                value->replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        }
    }
    return rows;
}

// Runs once per format, each time with a fresh directory, so no book is carried over from one
// format to the other.
class RoundTripTest : public ::testing::TestWithParam<ContactFormat> {
protected:
    TempDir dir;
};

// Goes through the exported bytes rather than passing entries straight on, so a fault in either
// the writer or the reader shows as a difference between the two books.
TEST_P(RoundTripTest, ExportThenImportIntoAnEmptyBookGivesTheSameEntries)
{
    const QString from = dir.path(QStringLiteral("from.mdb"));
    const QString to = dir.path(QStringLiteral("to.mdb"));
    makeBook(from, hardValues());
    const QByteArray file = exportBook(from, GetParam());
    const ReadContacts read = readContacts(file, GetParam());
    EXPECT_TRUE(read.report.leftOut.isEmpty());
    // What the book wrote holds nothing beyond the five fields: no card needs keeping.
    EXPECT_TRUE(std::none_of(read.cards.begin(), read.cards.end(),
                             [](const std::optional<QString> &card) { return card.has_value(); }));
    importInto(to, read.entries); // a missing file becomes a new book
    EXPECT_EQ(readBook(to), afterImport(hardValues(), GetParam()));

    // Appended at the end of what the book holds, in order.
    importInto(to, read.entries);
    std::vector<Row> twice = afterImport(hardValues(), GetParam());
    // The copy is needed because a vector must not be given iterators into itself as the range to
    // insert.
    const std::vector<Row> once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(readBook(to), twice);
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, ::testing::Values(ContactFormat::VCard, ContactFormat::Csv),
                         [](const auto &format) { return format.param == ContactFormat::VCard ? "vCard" : "CSV"; });

// An independent parser guards against a mistake that our writer and reader share, which the round
// trip alone would not show.
TEST(CsvReadBackTest, PythonsCsvModuleReadsTheSameCells)
{
    TempDir dir;
    const QString book = dir.path(QStringLiteral("book.mdb"));
    makeBook(book, hardValues());
    const QString csv = dir.write(QStringLiteral("out.csv"), exportBook(book, ContactFormat::Csv));

    QProcess python;
    // newline='' hands line breaks inside cells to the csv module untouched, and strict=True makes
    // it raise on malformed input, which then shows as a non-zero exit code.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, strict=True))))\n"),
                  csv});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();

    const std::vector<Row> expected = afterImport(hardValues(), ContactFormat::Csv);
    // One more than the entries, for the header row. This must be asserted, as the loop below
    // indexes the rows by entry.
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(expected.size()) + 1);
    EXPECT_EQ(rows[0].toArray().toVariantList(),
              QVariantList({"ID", "FirstName", "LastName", "Address", "City", "StateOrProvince"}));
    // A newly made book numbers its entries from 1, so entry i has the ID i + 1. The fields are
    // also shifted by one, because the ID takes cell 0. Reaching through the expected value is
    // sound, as afterImport leaves no Null.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonArray cells = rows[static_cast<qsizetype>(i) + 1].toArray();
        ASSERT_EQ(cells.size(), 6);
        EXPECT_EQ(cells[0].toString(), QString::number(i + 1));
        for (std::size_t f = 0; f < kFieldCount; ++f)
            EXPECT_EQ(cells[static_cast<qsizetype>(f) + 1].toString(), *expected[i][f]);
    }
}

// The ID and FirstName cells of each row after the header, for books of plain values.
std::vector<std::pair<std::int64_t, QString>> idsAndFirstNames(const QByteArray &csv)
{
    std::vector<std::pair<std::int64_t, QString>> cells;
    // Splitting at every LF and comma ignores quoting, so a quoted cell holding either would be
    // cut apart. The final line end leaves an empty last piece, which the loop skips.
    const QList<QByteArray> lines = csv.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QList<QByteArray> row = lines[i].chopped(1).split(','); // each line ends in CR LF
        cells.emplace_back(row[0].toLongLong(), QString::fromUtf8(row.value(1)));
    }
    return cells;
}

// The same pairs taken from the book itself. Null becomes the empty text, since that is all the
// CSV can show for it.
std::vector<std::pair<std::int64_t, QString>> idsAndFirstNames(const std::vector<IdRow> &rows)
{
    std::vector<std::pair<std::int64_t, QString>> cells;
    cells.reserve(rows.size());
    for (const IdRow &r : rows)
        cells.emplace_back(r.id, r.values[0].value_or(QString()));
    return cells;
}

// The IDs must come from the stored rows, not from counting them: after 2 and 4 are deleted, the
// export says 1, 3, 5 and not 1, 2, 3. The value 1000000000000 does not fit in 32 bits. The last
// case shows that the rows follow the order of the view.
TEST(CsvExportTest, TheIdColumnHoldsTheIdsTheBookStores)
{
    const struct {
        const char *name;
        const char *sql; // run on a book of Ann, Bob, Cy, Dan, Eve (IDs 1 to 5)
        std::vector<std::int64_t> ids;
    } cases[] = {
        {"entries deleted", "DELETE FROM Addresses WHERE ID IN (2, 4)", {1, 3, 5}},
        {"IDs far apart",
         "DELETE FROM Addresses; INSERT INTO Addresses (ID, FirstName) VALUES (7, 'Ann'), (1000000000000, 'Bob'), "
         "(42, 'Cy')",
         {7, 42, 1000000000000}},
        {"a view in another order",
         "DROP VIEW \"Addresses Query\"; CREATE VIEW \"Addresses Query\" AS SELECT * FROM Addresses "
         "ORDER BY FirstName DESC",
         {5, 4, 3, 2, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString book = dir.path(QStringLiteral("book.mdb"));
        makeBook(book, {row("Ann"), row("Bob"), row("Cy"), row("Dan"), row("Eve")});
        sqlOn(book, c.sql);
        const auto exported = idsAndFirstNames(exportBook(book, ContactFormat::Csv));
        // Checks that each ID stands beside its own name. The literal list further down is needed
        // too, as the export and the reading of the book could be wrong in the same way.
        EXPECT_EQ(exported, idsAndFirstNames(readBookWithIds(book)));
        std::vector<std::int64_t> ids;
        ids.reserve(exported.size());
        for (const auto &cell : exported)
            ids.push_back(cell.first);
        EXPECT_EQ(ids, c.ids);
    }
}

// Works on a copy of the fixture, so the shared file stays untouched whatever the export does.
TEST(CsvExportTest, AnAccessFileExportsTheIdsOfTheFile)
{
    TempDir dir;
    const QString access = dir.path(QStringLiteral("old.mdb"));
    ASSERT_TRUE(QFile::copy(jetFixture("addresses-jet4.mdb"), access));
    EXPECT_EQ(idsAndFirstNames(exportBook(access, ContactFormat::Csv)), idsAndFirstNames(readmeAddresses()));
}

TEST(CopyTest, EveryValueArrivesNullAndTheEmptyTextApart)
{
    TempDir dir;
    const QString from = dir.path(QStringLiteral("from.mdb"));
    const QString to = dir.path(QStringLiteral("to.mdb"));
    makeBook(from, hardValues());
    EXPECT_EQ(copyBook(from, to), hardValues().size());
    // Compared with the values as they are, not through afterImport: a copy may neither turn Null
    // into the empty text nor change a line break.
    EXPECT_EQ(readBook(to), hardValues());
}

TEST(CopyTest, AnAccessFileCopiesIntoANewBookUnchanged)
{
    TempDir dir;
    const QString access = dir.path(QStringLiteral("old.mdb"));
    ASSERT_TRUE(QFile::copy(jetFixture("addresses-jet4.mdb"), access));
    // The bytes are kept to show that reading an Access file leaves no trace in it.
    const QByteArray before = TempDir::read(access);
    const QString to = dir.path(QStringLiteral("new.mdb"));
    copyBook(access, to);
    std::vector<Row> expected;
    for (const IdRow &r : readmeAddresses())
        expected.push_back(r.values);
    EXPECT_EQ(readBook(to), expected);
    EXPECT_EQ(TempDir::read(access), before);
}

// Two refusals: a target that already holds an entry, which must keep just Bob, and a source that
// does not exist.
TEST(CopyTest, ABookThatHoldsEntriesOrIsMissingIsRefusedAndLeftAsItWas)
{
    TempDir dir;
    const QString from = dir.path(QStringLiteral("from.mdb"));
    const QString to = dir.path(QStringLiteral("to.mdb"));
    makeBook(from, {row("Ann")});
    makeBook(to, {row("Bob")});
    EXPECT_THROW(copyBook(from, to), Failure);
    EXPECT_EQ(readBook(to), std::vector<Row>{row("Bob")});

    // Neither name may exist afterwards: opening the missing source must not create it, and the
    // failed copy must not leave a new, empty target behind.
    EXPECT_THROW(copyBook(dir.path(QStringLiteral("missing.mdb")), dir.path(QStringLiteral("new.mdb"))), Failure);
    EXPECT_FALSE(QFile::exists(dir.path(QStringLiteral("missing.mdb"))));
    EXPECT_FALSE(QFile::exists(dir.path(QStringLiteral("new.mdb"))));
}

TEST(ImportTest, AnAccessFileIsNotWrittenTo)
{
    TempDir dir;
    const QString access = dir.path(QStringLiteral("old.mdb"));
    ASSERT_TRUE(QFile::copy(jetFixture("addresses-jet4.mdb"), access));
    const QByteArray before = TempDir::read(access);
    // Caught by hand rather than with EXPECT_THROW because the message is checked too: it must
    // give being read-only as the reason, not some other failure.
    try {
        importInto(access, {texts("Ann")});
        ADD_FAILURE() << "imported";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("read-only"))) << failure.message().toStdString();
    }
    EXPECT_EQ(TempDir::read(access), before);
}

TEST(ImportTest, AFileMarkedReadOnlyIsNotWrittenTo)
{
    TempDir dir;
    const QString file = dir.path(QStringLiteral("book.mdb"));
    makeBook(file, {row("Ann")});
    // Leaves only read permission for owner and group. The book is otherwise an ordinary writable
    // one, so the file's mode is the sole ground for the refusal.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QByteArray before = TempDir::read(file);
    EXPECT_THROW(importInto(file, {texts("Bob")}), Failure);
    EXPECT_EQ(TempDir::read(file), before);
}

} // namespace
