// Reading the earlier program's Access files: every value of the fixtures exactly (Null apart
// from the empty text), the stored query against the table, files that are no address book,
// and damaged files, which must be refused without the program crashing.
#include "base/failure.h"
#include "records/access/jet_book_in_process.h"
#include "records/access/jet_query.h"
#include "records/access/jet_reader.h"
#include "tests/support/jet_fixture.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>

namespace {

// Flattens a book into ID and value pairs that `==` can compare with the expected list or with
// another read. The order of the entries is kept, so a comparison checks that too. An entry
// without an ID becomes -1, which makes it show as a mismatch where the expected IDs are positive.
std::vector<IdRow> idRows(const JetBook &book)
{
    std::vector<IdRow> rows;
    for (const JetEntry &entry : book.entries)
        rows.push_back({entry.id.value_or(-1), entry.values});
    return rows;
}

// The message of the Failure `read` throws, or "<read>" when it reads the file.
template <typename Read>
QString refusal(Read read)
{
    // Only a Failure counts as a refusal. Any other exception passes through to the test framework
    // and fails the test that called.
    try {
        read();
    } catch (const Failure &failure) {
        return failure.message();
    }
    return QStringLiteral("<read>");
}

TEST(JetBookTest, BothAddressFilesGiveEveryValueOfTheTableExactly)
{
    const struct {
        const char *file;
        // Whether the entries must have come through the stored query; the second file has to be
        // read from the table instead, with the same values.
        bool fromQuery;
    } cases[] = {{"addresses-jet4.mdb", true}, {"addresses-jet4-noquery.mdb", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const JetBook book = readJetBookInChild(jetFixture(c.file));
        EXPECT_EQ(book.fromQuery, c.fromQuery);
        EXPECT_EQ(idRows(book), readmeAddresses());
        // What libmdb's bound values alone would lose.
        ASSERT_EQ(book.entries.size(), 12u);
        EXPECT_EQ(book.entries[5].values[1], QString());
        // Qt holds a null string equal to an empty one, so the comparison above passes for both;
        // isNull() is what tells an empty text from a lost one.
        EXPECT_FALSE(book.entries[5].values[1]->isNull());
        EXPECT_EQ(book.entries[6].values[3], std::nullopt);
    }
}

TEST(JetBookTest, ReadingApartGivesWhatReadingHereGives)
{
    // Compares IDs, values and their order between the two ways of reading; fromQuery is not part
    // of this comparison.
    const QString file = jetFixture("addresses-jet4.mdb");
    EXPECT_EQ(idRows(readJetBookInChild(file)), idRows(readJetBook(file)));
}

// The reader on another file's tables: a memo column, a Boolean, Null against the empty text.
TEST(JetReaderTest, ReadsOtherTablesWithMemosBooleansAndNulls)
{
    const JetReader reader(jetFixture("other-jet4.mdb"));
    EXPECT_TRUE(reader.hasTable(QStringLiteral("Contacts")));
    EXPECT_FALSE(reader.hasTable(QStringLiteral("Addresses")));
    // Wraps a text as a present value, so that "" stays distinct from std::nullopt, which stands
    // for Null in the rows below.
    const auto value = [](const char *text) { return JetReader::Value(QByteArray(text)); };
    using Rows = std::vector<JetReader::Row>;
    // Every value comes back as text, the number in NoteID included, and the columns come in the
    // order they were asked for.
    EXPECT_EQ(reader.rows(QStringLiteral("Notes"), {QStringLiteral("NoteID"), QStringLiteral("Body")}),
              (Rows{{value("1"), value("Prefers e-mail.")}, {value("2"), value("Call after 5 pm.")}}));
    // The Boolean arrives as "1" or "0". Kofi's missing phone is Null while Ilse's e-mail is an
    // empty text, and the two must not be merged.
    EXPECT_EQ(reader.rows(QStringLiteral("Contacts"), {QStringLiteral("FullName"), QStringLiteral("Email"),
                                                       QStringLiteral("Phone"), QStringLiteral("Active")}),
              (Rows{{value("Nadia Ferreira"), value("nadia@example.org"), value("+1 555 0100"), value("1")},
                    {value("Kofi Mensah"), value("kofi@example.net"), std::nullopt, value("0")},
                    {value("Ilse Müller"), value(""), value("+49 30 555 0199"), value("1")}}));
    // The table exists here, so it is the unknown column that must throw rather than give rows of
    // Nulls.
    EXPECT_THROW(reader.rows(QStringLiteral("Contacts"), {QStringLiteral("Nickname")}), Failure);
}

TEST(JetBookTest, AFileWithoutTheTableIsNotAnAddressBookAndStaysAsItWas)
{
    const QString file = jetFixture("other-jet4.mdb");
    // Taken before the read, so that the last check can show the refused file unchanged byte for
    // byte.
    const QByteArray before = TempDir::read(file);
    const QString message = refusal([&] { readJetBookInChild(file); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("The file \"%1\" is not an address book").arg(file)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Addresses"))) << message.toStdString();
    EXPECT_EQ(TempDir::read(file), before);
}

// Truncated copies and copies with random bytes past the header: refused with a message that
// names the file, never a crash (the sanitizer build runs this too).
TEST(JetBookTest, DamagedCopiesAreRefusedWithAMessage)
{
    TempDir dir;
    const QByteArray good = TempDir::read(jetFixture("addresses-jet4.mdb"));
    ASSERT_FALSE(good.isEmpty());
    // A fixed seed gives the same damage on each run. The noise cases draw from this one generator
    // in turn, so adding one before another changes the bytes of the later ones.
    std::mt19937 random(20261222);
    const auto noise = [&](qsizetype keep) {
        // Keeps the first `keep` bytes and fills up to the original length, so these copies have
        // wrong contents but the right size, unlike the cut ones.
        QByteArray bytes = good.left(keep);
        while (bytes.size() < good.size())
            bytes.append(static_cast<char>(random() & 0xff));
        return bytes;
    };
    QByteArray badMap = good;
    // With pages of 4096 bytes, 0x18037 is byte 0x37 of page 0x18, that is byte 55 of page 24
    // counted from zero. The offset holds for this fixture only and must be found again if the
    // file is ever replaced.
    badMap[0x18037] = 47; // in the table definition of Addresses: libmdb 1.0 follows a null pointer
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"one byte of the table's page map", badMap},
        {"cut after six pages", good.left(qsizetype{6} * 4096)},
        {"header only", good.left(20)},
        {"first page only", good.left(4096)},
        {"cut inside the catalog", good.left(qsizetype{3} * 4096 + 100)},
        {"cut in half", good.left(good.size() / 2)},
        {"last page missing", good.left(good.size() - 4096)},
        {"random after the format name", noise(20)},
        {"random after the first page", noise(4096)},
        {"random after two pages", noise(qsizetype{2} * 4096)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.write(QStringLiteral("damaged.mdb"), c.bytes);
        const QString message = refusal([&] { readJetBookInChild(file); });
        // This also fails when the damaged file is read after all, since "<read>" holds no path.
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
        EXPECT_EQ(TempDir::read(file), c.bytes);
    }
}

// Scattered byte damage can leave a file libmdb still reads, or one it reads out of bounds; the
// program must get either entries or a refusal, and go on.
TEST(JetBookTest, ScatteredDamageNeverEndsTheProgram)
{
    TempDir dir;
    const QByteArray good = TempDir::read(jetFixture("addresses-jet4.mdb"));
    std::mt19937 random(7);
    int refused = 0;
    for (int copy = 0; copy < 60; ++copy) {
        QByteArray bytes = good;
        // The copies take turns at light, medium and heavy damage: copy 0 gets 5 hits, copy 1 gets
        // 50, copy 2 gets 500, and so on, 20 copies of each. Two hits may fall on one byte, so
        // these are upper bounds.
        const int hits = copy % 3 == 0 ? 5 : (copy % 3 == 1 ? 50 : 500);
        for (int i = 0; i < hits; ++i)
            bytes[4096 + static_cast<qsizetype>(random() % static_cast<unsigned>(bytes.size() - 4096))] =
                static_cast<char>(random() & 0xff);
        const QString file = dir.write(QStringLiteral("copy.mdb"), bytes);
        if (refusal([&] { readJetBookInChild(file); }) != QStringLiteral("<read>"))
            ++refused;
    }
    // Guards the test itself: were no copy refused, the damage would not be reaching anything the
    // reader checks. How many are refused is left open, as some copies may still be readable.
    EXPECT_GT(refused, 0);
}

using Definition = std::vector<JetReader::Row>;

// One row of a stored query's definition: attribute, expression, flag and two names. What is left
// out becomes Null, so a flag of 0 differs from no flag: def(11, "Addresses.ID") gives "11",
// "Addresses.ID" and three Nulls.
JetReader::Row def(int attribute, const char *expression = nullptr, std::optional<int> flag = std::nullopt,
                   const char *name1 = nullptr, const char *name2 = nullptr)
{
    const auto value = [](const char *text) { return text ? JetReader::Value(QByteArray(text)) : std::nullopt; };
    return {JetReader::Value(QByteArray::number(attribute)), value(expression),
            flag ? JetReader::Value(QByteArray::number(*flag)) : std::nullopt, value(name1), value(name2)};
}

// The earlier program's query with some rows replaced or added.
Definition earlierQuery(std::vector<JetReader::Row> extra = {}, bool withOrder = true)
{
    // The tests replace rows by position, so the order matters: row 2 holds the kind of query, row
    // 3 its options, row 4 the table and rows 5 to 9 the five fields.
    Definition d{def(0, nullptr, 0),
                 def(255),
                 def(1, nullptr, 1),
                 def(3, nullptr, 0),
                 def(5, nullptr, {}, "Addresses"),
                 def(6, "Addresses.FirstName", 0),
                 def(6, "Addresses.LastName", 0),
                 def(6, "Addresses.Address", 0),
                 def(6, "Addresses.City", 0),
                 def(6, "Addresses.StateOrProvince", 0)};
    // The ID order goes in before the extra rows, so an extra ORDER BY row adds a later sort key
    // and does not replace this one.
    if (withOrder)
        d.push_back(def(11, "Addresses.ID"));
    d.insert(d.end(), extra.begin(), extra.end());
    return d;
}

TEST(JetQueryTest, OnlyThePlainSelectOfTheFiveFieldsIsFollowed)
{
    // Built without the ORDER BY row, so the expected order is an empty list: the query is
    // followed, unsorted. A refusal is std::nullopt instead.
    Definition bracketed = earlierQuery({}, false);
    bracketed[5] = def(6, "[Addresses].[FirstName]", 0);
    bracketed[6] = def(6, "lastname", 0);
    Definition fourFields = earlierQuery();
    // Row 9 is the fifth field, StateOrProvince.
    fourFields.erase(fourFields.begin() + 9);
    Definition renamed = earlierQuery();
    renamed[5] = def(6, "Addresses.FirstName", 0, "Given");
    Definition calculated = earlierQuery();
    calculated[5] = def(6, "UCase(Addresses.FirstName)", 0);
    Definition twice = earlierQuery();
    // Takes the place of LastName, so there are still five field rows and counting them would not
    // be enough to refuse this.
    twice[6] = def(6, "Addresses.FirstName", 0);
    Definition otherTable = earlierQuery();
    otherTable[4] = def(5, nullptr, {}, "Contacts");
    Definition distinct = earlierQuery();
    distinct[3] = def(3, nullptr, 2);
    Definition update = earlierQuery();
    update[2] = def(1, nullptr, 4);

    const struct {
        const char *name;
        Definition definition;
        // Keys in order of precedence, each a field's index among the five values, or kIdKey, and
        // whether it descends. ORDER BY ID, City descending, LastName thus gives {kIdKey, false},
        // {3, true}, {1, false}.
        std::optional<std::vector<SortKey>> order;
    } cases[] = {
        {"nominal: the earlier program's query", earlierQuery(), std::vector<SortKey>{{kIdKey, false}}},
        {"nominal: brackets, no table, any case, no ORDER BY", bracketed, std::vector<SortKey>{}},
        {"nominal: ORDER BY two fields, one descending",
         earlierQuery({def(11, "Addresses.City", {}, "D"), def(11, "[LastName]")}),
         std::vector<SortKey>{{kIdKey, false}, {3, true}, {1, false}}},
        {"refused: a field missing", fourFields, std::nullopt},
        {"refused: a renamed column", renamed, std::nullopt},
        {"refused: a calculated column", calculated, std::nullopt},
        {"refused: a field twice", twice, std::nullopt},
        {"refused: another table", otherTable, std::nullopt},
        {"refused: a second table", earlierQuery({def(5, nullptr, {}, "Notes")}), std::nullopt},
        {"refused: DISTINCT", distinct, std::nullopt},
        {"refused: not a select", update, std::nullopt},
        {"refused: a WHERE", earlierQuery({def(8, "Addresses.City='Kandy'")}), std::nullopt},
        {"refused: a join", earlierQuery({def(7, "Addresses.ID=Notes.ID", 1, "Addresses", "Notes")}), std::nullopt},
        {"refused: ORDER BY a calculation", earlierQuery({def(11, "Len(Addresses.City)")}), std::nullopt},
        {"refused: empty definition", Definition{}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plainQueryOrder(c.definition), c.order);
    }
}

TEST(JetQueryTest, SortingPutsNullFirstIgnoresCaseAndKeepsTies)
{
    std::vector<JetEntry> entries;
    for (const IdRow &r : readmeAddresses())
        entries.push_back({r.id, r.values});
    // City is the fourth of the five values, hence index 3.
    sortEntries(entries, {{3, false}}); // City
    std::vector<std::int64_t> ids;
    ids.reserve(entries.size());
    for (const JetEntry &e : entries)
        ids.push_back(*e.id);
    // Nulls (7, 12), then Kandy, München, Portsmouth, Québec, Sevilla, the Springfields in ID
    // order, Tumbleford, then the CJK city last.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{7, 12, 6, 8, 2, 9, 3, 1, 4, 5, 10, 11}));
    // Sorts the list already ordered by city, so ID 12 has to move from second place to the front.
    sortEntries(entries, {{kIdKey, true}});
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(*entries.front().id, 12);
}

} // namespace
