// Values longer than an SQLite book's pages take whole (a megabyte): the page holds only their
// start and the rest is read from the file in pieces. Each value still reads back exactly as
// stored, the start a box asks for is the value's start with its whole length, and the search
// counts and offers what a walk of whole values would, also for entries after the long one in
// the same scan. The long values hold characters cut across every piece boundary, a leading
// U+FEFF and a byte that is no UTF-8.
#include "records/search_case.h"
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_recordset.h"
#include "records/stored_text.h"
#include "tests/support/book_fixture.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Three megabytes of seven-byte groups, so that sequences are cut at 64 KiB and at 1 MiB.
QString longText(const QString &start)
{
    QString text = start;
    while (text.size() < 1'400'000)
        text += QStringLiteral("a\u00e9\U0001F600");
    return text;
}

// Every value of the book as the file holds it, decoded as the record source decodes values.
std::vector<EntryValues> storedValues(const QString &path)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const SqliteDb db(raw);
    Statement select(db.get(), R"(SELECT FirstName, LastName, Address, City, StateOrProvince FROM "Addresses Query")");
    std::vector<EntryValues> rows;
    while (select.step()) {
        EntryValues values;
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            const int c = static_cast<int>(f);
            if (sqlite3_column_type(select.get(), c) != SQLITE_NULL)
                values[f] = textOfUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select.get(), c)),
                                       sqlite3_column_bytes(select.get(), c));
        }
        rows.push_back(values);
    }
    return rows;
}

class LongValueInPieces : public ::testing::Test {
protected:
    void SetUp() override
    {
        Row first = row("Ann", "A", "1 Road", "Oslo");
        Row longCity = row("Bob", "B", "2 Road");
        longCity[3] = longText(QStringLiteral("\ufeffOslo"));
        Row longName = row("", "C", "3 Road", "OSLO");
        longName[0] = longText(QStringLiteral("Cy"));
        makeBook(file,
                 {first, longCity, row("Dan", "D", "4 Road", "oslo"), longName, row("Eve", "E", "5 Road", "Oslo")});
        // A byte that is no UTF-8 at the very end of the long City.
        sqlOn(file, "UPDATE Addresses SET City = City || CAST(X'FF' AS TEXT) WHERE ID = 2");
        stored = storedValues(file);
    }

    TempDir dir;
    QString file = dir.path(QStringLiteral("Addresses.mdb"));
    std::vector<EntryValues> stored;
};

TEST_F(LongValueInPieces, EveryValueAndEveryStartReadsAsStored)
{
    auto rs = SqliteRecordset::open(file);
    ASSERT_EQ(stored.size(), 5u);
    // Whole entries, then the starts alone on a fresh page, walking both ways.
    for (const bool starts : {false, true}) {
        std::size_t i = 0;
        for (rs->MoveFirst(); rs->EOF_() == 0; rs->MoveNext(), ++i) {
            ASSERT_LT(i, stored.size());
            for (std::size_t f = 0; f < kFieldCount; ++f) {
                SCOPED_TRACE(testing::Message() << "entry " << i << ", field " << f << (starts ? ", start" : ""));
                const FieldValue &want = stored[i][f];
                if (!starts) {
                    ASSERT_EQ(rs->Fields(QLatin1String(kEntryFields[f].dataField)), want);
                    continue;
                }
                const ValueStart start = rs->fieldStart(f);
                ASSERT_EQ(start.length, want ? want->size() : 0);
                ASSERT_EQ(start.text.has_value(), want.has_value());
                if (want && want->size() > kValueStartUnits) {
                    ASSERT_GE(start.text->size(), kValueStartUnits);
                    ASSERT_LT(start.text->size(), want->size()) << "the whole long value was read";
                    ASSERT_EQ(start.text->left(kValueStartUnits), want->left(kValueStartUnits));
                } else {
                    ASSERT_EQ(start.text, want);
                }
            }
        }
        EXPECT_EQ(i, stored.size());
        rs->MoveLast();
        EXPECT_EQ(rs->fieldStart(0).length, stored[4][0]->size());
        rs->MovePrevious();
        EXPECT_EQ(rs->fieldStart(0).length, stored[3][0]->size());
    }
}

TEST_F(LongValueInPieces, TheSearchCountsAndOffersWhatTheWalkOfWholeValuesDoes)
{
    struct Case {
        const char *name;
        std::size_t field;
        QString keyword;
        std::vector<std::int64_t> matching; // IDs
    };
    const Case cases[] = {
        {"a short keyword, matches on both sides of a long value", 3, QStringLiteral("oslo"), {1, 3, 4, 5}},
        {"the long value itself, in another case", 3, stored[1][3]->toLower(), {2}},
        {"the long value without its last byte", 3, stored[1][3]->chopped(1), {}},
        {"a long first name", 0, stored[3][0]->toUpper(), {4}},
        {"a short first name past a long one", 0, QStringLiteral("EVE"), {5}},
    };
    auto rs = SqliteRecordset::open(file);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SearchKeyword keyword(c.keyword);
        int counted = 0;
        rs->MoveFirst();
        ASSERT_NO_THROW(rs->passMatches(c.field, keyword, [&counted] { ++counted; }));
        EXPECT_EQ(counted, static_cast<int>(c.matching.size()));
        std::vector<std::int64_t> offered;
        rs->MoveFirst();
        for (int step = 0; step <= 5; ++step) {
            ASSERT_NO_THROW(rs->moveToMatch(c.field, keyword));
            if (rs->EOF_() != 0)
                break;
            offered.push_back(rs->currentId());
            rs->MoveNext();
        }
        EXPECT_EQ(offered, c.matching);
        // The plain walk, comparing in the page, agrees.
        std::vector<std::int64_t> walked;
        for (rs->MoveFirst(); rs->EOF_() == 0; rs->MoveNext()) {
            if (rs->fieldMatches(c.field, keyword))
                walked.push_back(rs->currentId());
        }
        EXPECT_EQ(walked, c.matching);
    }
}

} // namespace
