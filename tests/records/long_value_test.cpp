// Values longer than a page takes whole (a megabyte), on every kind of book: the page holds
// only their start, and the rest is read (from the file in pieces, or from the server by key)
// when a caller needs it whole. Each value still reads back exactly as stored, the start a box
// asks for is the value's start with its whole length, and the search counts and offers what a
// walk of whole values would, also for entries after the long one in the same scan. The long
// values hold characters cut across every piece boundary and a leading U+FEFF; on SQLite one
// ends in a byte that is no UTF-8.
#include "records/search_case.h"
#include "tests/support/book_kinds.h"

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

class LongValueInPieces : public BookKindTest {
protected:
    void SetUp() override
    {
        BookKindTest::SetUp();
        Row first = row("Ann", "A", "1 Road", "Oslo");
        Row longCity = row("Bob", "B", "2 Road");
        longCity[3] = longText(QStringLiteral("\ufeffOslo"));
        Row longName = row("", "C", "3 Road", "OSLO");
        longName[0] = longText(QStringLiteral("Cy"));
        book->fill({first, longCity, row("Dan", "D", "4 Road", "oslo"), longName, row("Eve", "E", "5 Road", "Oslo")});
        // A byte that is no UTF-8 at the very end of the long City, where the book can hold one.
        book->change("UPDATE Addresses SET City = City || CAST(X'FF' AS TEXT) WHERE ID = 2", "SELECT 1");
        stored = book->rows();
    }

    std::vector<Row> stored;
};

TEST_P(LongValueInPieces, EveryValueAndEveryStartReadsAsStored)
{
    auto rs = book->open();
    ASSERT_EQ(stored.size(), 5u);
    // Whole entries, then the starts alone on a fresh page, walking both ways.
    for (const bool starts : {false, true}) {
        std::size_t i = 0;
        for (rs->moveFirst(); !rs->atEnd(); rs->moveNext(), ++i) {
            ASSERT_LT(i, stored.size());
            for (std::size_t f = 0; f < kFieldCount; ++f) {
                SCOPED_TRACE(testing::Message() << "entry " << i << ", field " << f << (starts ? ", start" : ""));
                const FieldValue &want = stored[i][f];
                if (!starts) {
                    ASSERT_EQ(rs->fieldValue(QLatin1String(kEntryFields[f].dataField)), want);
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
        rs->moveLast();
        EXPECT_EQ(rs->fieldStart(0).length, stored[4][0]->size());
        rs->movePrevious();
        EXPECT_EQ(rs->fieldStart(0).length, stored[3][0]->size());
    }
}

TEST_P(LongValueInPieces, TheSearchCountsAndOffersWhatTheWalkOfWholeValuesDoes)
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
    auto rs = book->open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SearchKeyword keyword(c.keyword);
        int counted = 0;
        rs->moveFirst();
        ASSERT_NO_THROW(rs->passMatches(c.field, keyword, [&counted] { ++counted; }));
        EXPECT_EQ(counted, static_cast<int>(c.matching.size()));
        std::vector<std::int64_t> offered;
        rs->moveFirst();
        for (int step = 0; step <= 5; ++step) {
            ASSERT_NO_THROW(rs->moveToMatch(c.field, keyword));
            if (rs->atEnd())
                break;
            offered.push_back(rs->currentId());
            rs->moveNext();
        }
        EXPECT_EQ(offered, c.matching);
        // The plain walk, comparing in the page, agrees.
        std::vector<std::int64_t> walked;
        for (rs->moveFirst(); !rs->atEnd(); rs->moveNext()) {
            if (rs->fieldMatches(c.field, keyword))
                walked.push_back(rs->currentId());
        }
        EXPECT_EQ(walked, c.matching);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LongValueInPieces, kBookKinds, bookKindName);

} // namespace
