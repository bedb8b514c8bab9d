// The search's two walks (passMatches, moveToMatch) against the plain walk of the same record
// source (moveNext and fieldMatches, the Recordset defaults), over random books and keywords on
// every kind of book. A server book narrows the search on its side; whatever it does, the count
// and the entries offered, in their order, must be the plain walk's. The values are made of the
// letters whose upper case trips a narrowing up: ß (two letters), dotless and dotted i, long s,
// the Kelvin sign, ligatures, a combining accent, CJK, a letter beyond the plane; entries deleted
// and changed by another copy after opening; on SQLite also bytes that are no valid UTF-8, and
// values stored as blobs.
#include "records/search_case.h"
#include "tests/support/book_kinds.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cstdio>
#include <string>

namespace {

const char *const kFragments[] = {
    "oslo",
    "OSLO",
    "Oslo",
    "stra\u00dfe",
    "STRASSE",
    "strasse",
    "\u0131stanbul",
    "Istanbul",
    "\u0130stanbul",
    "istanbul",
    "\u017ftadt",
    "Stadt",
    "STADT",
    "\u212aelvin",
    "kelvin",
    "KELVIN",
    "\ufb01le",
    "FILE",
    "file",
    "caf\u00e9",
    "CAF\u00c9",
    "cafe\u0301",
    "\u6771\u4eac",
    "\u6771\u4eac\u90fd",
    "\U0001F600",
    "\u01c5",
    "\u0149",
    "a b",
    "",
    " ",
    "x",
    "X",
};

QString fragment(QRandomGenerator &random)
{
    return QString::fromUtf8(kFragments[random.bounded(static_cast<int>(std::size(kFragments)))]);
}

// One to three fragments, now and then with letters flipped in case or Null.
FieldValue randomValue(QRandomGenerator &random)
{
    if (random.bounded(8) == 0)
        return std::nullopt;
    QString value;
    for (int n = 1 + random.bounded(3); n > 0; --n)
        value += fragment(random);
    if (random.bounded(3) == 0)
        value = random.bounded(2) == 0 ? value.toUpper() : value.toLower();
    return value;
}

// A keyword: mostly a value of the book in another letter case, so that there are matches.
QString randomKeyword(QRandomGenerator &random, const std::vector<Row> &rows, std::size_t field)
{
    if (random.bounded(4) == 0 || rows.empty())
        return fragment(random);
    const FieldValue &value = rows[random.bounded(static_cast<quint32>(rows.size()))][field];
    QString text = value.value_or(QString());
    switch (random.bounded(3)) {
    case 0:
        return text.toUpper();
    case 1:
        return text.toLower();
    default:
        return text;
    }
}

struct Walk {
    int count = 0;
    std::vector<std::int64_t> offered;
};

// The counting pass and an offering pass that declines every entry, through `pass` and `seek`.
template <typename Pass, typename Seek>
void walk(Recordset &rs, Walk &out, std::size_t entries, Pass pass, Seek seek)
{
    ASSERT_NO_THROW(rs.moveFirst());
    ASSERT_NO_THROW(pass([&out] { ++out.count; }));
    ASSERT_TRUE(rs.atEnd());
    ASSERT_NO_THROW(rs.moveFirst());
    for (std::size_t step = 0;; ++step) {
        ASSERT_LE(step, entries) << "the offering pass does not reach the end";
        ASSERT_NO_THROW(seek());
        if (rs.atEnd())
            break;
        out.offered.push_back(rs.currentId());
        ASSERT_NO_THROW(rs.moveNext());
    }
}

class SearchNarrowing : public BookKindTest {};

TEST_P(SearchNarrowing, CountsAndOffersWhatThePlainWalkDoes)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    std::printf("seed %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    constexpr int kBooks = 12;
    constexpr int kKeywordsPerBook = 10;
    int matchesSeen = 0;
    for (int b = 0; b < kBooks; ++b) {
        std::vector<Row> rows(30 + random.bounded(40));
        for (Row &r : rows) {
            for (FieldValue &value : r)
                value = randomValue(random);
        }
        auto rs = openBook(rows);
        // Another copy deletes and changes entries after opening: the walks skip the deleted ones.
        book->change("DELETE FROM Addresses WHERE ID % 7 = 3; UPDATE Addresses SET City = 'STRASSE' WHERE ID % 11 = 5",
                     R"(DELETE FROM "Addresses" WHERE "ID" % 7 = 3; )"
                     R"(UPDATE "Addresses" SET "City" = 'STRASSE' WHERE "ID" % 11 = 5)");
        if (GetParam() == BookKind::Sqlite && b % 2 == 0) {
            // Bytes that are no UTF-8 at all, and a truncated sequence after a matching prefix.
            book->change("UPDATE Addresses SET City = CAST(X'6F736C6FFF' AS TEXT) WHERE ID % 5 = 1; "
                         "UPDATE Addresses SET City = CAST(X'4F534C4FC3' AS TEXT) WHERE ID % 5 = 2",
                         "SELECT 1");
        } else if (GetParam() == BookKind::Sqlite) {
            // Values stored as bytes of a blob read as the text they hold, as fieldValue() reads them.
            book->change("UPDATE Addresses SET City = CAST(City AS BLOB) WHERE ID % 5 = 1; "
                         "UPDATE Addresses SET City = CAST('Oslo' AS BLOB) WHERE ID % 5 = 2",
                         "SELECT 1");
        }
        ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
        const std::vector<Row> now = book->rows();
        for (int k = 0; k < kKeywordsPerBook; ++k) {
            const std::size_t field = random.bounded(2) == 0 ? 3 : random.bounded(static_cast<quint32>(kFieldCount));
            const QString text = randomKeyword(random, now, field);
            SCOPED_TRACE(testing::Message()
                         << "book " << b << ", field " << field << ", keyword \"" << text.toStdString() << '"');
            const SearchKeyword keyword(text);
            Walk plain;
            Walk narrowed;
            const auto walkPlain = [&] {
                walk(
                    *rs, plain, rows.size(),
                    [&](const std::function<void()> &each) { rs->Recordset::passMatches(field, keyword, each); },
                    [&] { rs->Recordset::moveToMatch(field, keyword); });
            };
            const auto walkNarrowed = [&] {
                walk(
                    *rs, narrowed, rows.size(),
                    [&](const std::function<void()> &each) { rs->passMatches(field, keyword, each); },
                    [&] { rs->moveToMatch(field, keyword); });
            };
            // Either one first, so that each meets a key set still holding the deleted entries.
            if (k % 2 == 0) {
                ASSERT_NO_FATAL_FAILURE(walkNarrowed());
                ASSERT_NO_FATAL_FAILURE(walkPlain());
            } else {
                ASSERT_NO_FATAL_FAILURE(walkPlain());
                ASSERT_NO_FATAL_FAILURE(walkNarrowed());
            }
            EXPECT_EQ(narrowed.count, plain.count);
            EXPECT_EQ(narrowed.offered, plain.offered);
            EXPECT_EQ(static_cast<std::size_t>(plain.count), plain.offered.size());
            matchesSeen += plain.count;
        }
    }
    EXPECT_GT(matchesSeen, kBooks) << "the keywords matched too little to show anything";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SearchNarrowing, kBookKinds, bookKindName);

} // namespace
