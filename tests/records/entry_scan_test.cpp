// The scan an export reads the book with, on every kind of book: it hands the entries a walk
// reading whole entries gives, in the same order, each value as the UTF-8 of what fieldValue()
// gives (a leading U+FEFF kept, a byte that is no UTF-8 as its decoding), also after another
// copy deleted and added entries; and a scan stopped by a failure of its taker holds no lock
// on the book.
#include "records/keyset_cursor.h"
#include "records/open/record_source.h"
#include "tests/support/book_kinds.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

struct Scanned {
    std::int64_t id = 0;
    std::array<std::optional<QByteArray>, kFieldCount> values;
    bool operator==(const Scanned &) const = default;
};

void PrintTo(const Scanned &entry, std::ostream *out)
{
    *out << entry.id;
    for (const auto &value : entry.values)
        *out << ' ' << (value ? '"' + value->toStdString() + '"' : std::string("Null"));
}

std::vector<Scanned> scanned(Recordset &rs)
{
    std::vector<Scanned> entries;
    rs.scanEntries([&entries](std::int64_t id, const Utf8Entry &entry) {
        Scanned one{id, {}};
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            if (entry[f])
                one.values[f] = QByteArray(entry[f]->data(), static_cast<qsizetype>(entry[f]->size()));
        }
        entries.push_back(one);
    });
    return entries;
}

// The walk of whole entries, its values encoded.
std::vector<Scanned> walked(Recordset &rs, std::size_t bound)
{
    std::vector<Scanned> entries;
    for (rs.moveFirst(); !rs.atEnd() && entries.size() <= bound; rs.moveNext()) {
        Scanned one{rs.currentId(), {}};
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            if (const FieldValue value = rs.fieldValue(QLatin1String(kEntryFields[f].dataField)))
                one.values[f] = value->toUtf8();
        }
        entries.push_back(one);
    }
    return entries;
}

// A scan whose taker throws at the second entry stops there and throws it on.
void expectScanStoppedAtTheSecondEntry(Recordset &rs)
{
    int taken = 0;
    EXPECT_THROW(rs.scanEntries([&taken](std::int64_t, const Utf8Entry &) {
        if (++taken == 2)
            throw Failure(QStringLiteral("stopped"));
    }),
                 Failure);
    EXPECT_EQ(taken, 2);
}

class EntryScan : public BookKindTest {};

TEST_P(EntryScan, HandsWhatTheWalkReadsAlsoAfterOthersChangedTheBook)
{
    Row nulls = row("Null", "fields");
    nulls[2] = std::nullopt;
    nulls[4] = std::nullopt;
    auto rs = openBook({row("Ann", "Lee", "1 Main St", "Oslo", "N-1"), nulls,
                        row("\ufeffBom", "", "Stra\u00dfe", "\u6771\u4eac", "\U0001F600"),
                        row("Gone", "soon", "3 Road"), row("Eve", "Last", "5 Road", "Bergen", "")});
    // A byte that is no UTF-8 where the book can hold one; on a server, what it decodes to.
    book->change("UPDATE Addresses SET City = 'K' || CAST(X'FF' AS TEXT) || 'ln' WHERE FirstName = 'Ann'",
                 R"(UPDATE "Addresses" SET "City" = 'K' || chr(65533) || 'ln' WHERE "FirstName" = 'Ann')");
    ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
    const std::vector<Scanned> before = scanned(*rs);
    EXPECT_EQ(before, walked(*rs, 5));
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(before[2].values[0], QByteArray("\xEF\xBB\xBF"
                                              "Bom"));
    EXPECT_EQ(before[1].values[2], std::nullopt);
    EXPECT_EQ(before[1].values[1], QByteArray("fields"));
    EXPECT_EQ(before[4].values[4], QByteArray(""));
    EXPECT_EQ(before[0].values[3], QByteArray("K\xEF\xBF\xBDln"));

    book->change(
        "DELETE FROM Addresses WHERE FirstName = 'Gone'; INSERT INTO Addresses (FirstName) VALUES ('New')",
        R"(DELETE FROM "Addresses" WHERE "FirstName" = 'Gone'; INSERT INTO "Addresses" ("FirstName") VALUES ('New'))");
    ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
    const std::vector<Scanned> after = scanned(*rs);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after.back().values[0], QByteArray("New"));
    EXPECT_EQ(after, walked(*rs, 5));
    EXPECT_EQ(after.size(), book->rows().size());
}

TEST_P(EntryScan, AScanStoppedByItsTakerLeavesTheBookFreeForOthers)
{
    auto rs = openBook({row("Ann"), row("Bob"), row("Cy")});
    expectScanStoppedAtTheSecondEntry(*rs);
    // Another copy stores at once, and the scan afterwards sees its change.
    book->change("UPDATE Addresses SET FirstName = 'Bea' WHERE FirstName = 'Bob'",
                 R"(UPDATE "Addresses" SET "FirstName" = 'Bea' WHERE "FirstName" = 'Bob')");
    ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
    const std::vector<Scanned> entries = scanned(*rs);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].values[0], QByteArray("Bea"));
}

TEST_P(EntryScan, ABookOfManyEntriesComesWholeAndInOrder)
{
    // More entries than a server's scan reads at once, some deleted by another copy on the way.
    auto rs = openBook({row("First")});
    book->change("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 45000) "
                 "INSERT INTO Addresses (FirstName, City) SELECT 'F' || i, 'C' || (i % 7) FROM n; "
                 "DELETE FROM Addresses WHERE ID % 1000 = 0",
                 R"(INSERT INTO "Addresses" ("FirstName", "City") SELECT 'F' || i, 'C' || (i % 7) )"
                 R"(FROM generate_series(1, 45000) i; DELETE FROM "Addresses" WHERE "ID" % 1000 = 0)");
    ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
    const std::vector<Scanned> entries = scanned(*rs);
    EXPECT_EQ(entries.size(), book->rows().size());
    EXPECT_EQ(entries, walked(*rs, 50000));

    // Stopped in its first stretch, while a server reads the next one ahead: the book reads on
    // as before.
    expectScanStoppedAtTheSecondEntry(*rs);
    EXPECT_EQ(scanned(*rs), entries);
    EXPECT_EQ(walked(*rs, 50000), entries);
}

// A book opened to scan, as an export opens it.
std::unique_ptr<Recordset> openedToScan(const TestBook &book)
{
    return openRecordSource(book.name(), {}, MissingBook::Refused, OpenPurpose::Scan);
}

bool readNoKeySet(const Recordset &rs)
{
    return dynamic_cast<const KeysetCursor &>(rs).keySetUnread();
}

TEST_P(EntryScan, AScanOfTheViewItselfHandsWhatTheWalkReads)
{
    Row nulls = row("Null", "");
    nulls[2] = std::nullopt;
    // Past the bound on a value read at once (1 MiB), which a scan reads whole all the same.
    const std::string longValue(1048586, 'x');
    auto rs = openBook({row("Ann", "Lee", "1 Main St", "Oslo", "N-1"), nulls, row("Long")});
    book->change("UPDATE Addresses SET City = 'K' || CAST(X'FF' AS TEXT) || 'ln' WHERE FirstName = 'Ann'; "
                 "UPDATE Addresses SET Address = printf('%.*c', 1048586, 'x') WHERE FirstName = 'Long'; "
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 45000) "
                 "INSERT INTO Addresses (FirstName) SELECT 'F' || i FROM n; DELETE FROM Addresses WHERE ID % 997 = 0",
                 R"(UPDATE "Addresses" SET "City" = 'K' || chr(65533) || 'ln' WHERE "FirstName" = 'Ann'; )"
                 R"(UPDATE "Addresses" SET "Address" = repeat('x', 1048586) WHERE "FirstName" = 'Long'; )"
                 R"(INSERT INTO "Addresses" ("FirstName") SELECT 'F' || i FROM generate_series(1, 45000) i; )"
                 R"(DELETE FROM "Addresses" WHERE "ID" % 997 = 0)");
    ASSERT_NO_FATAL_FAILURE(book->settle(*rs));
    const std::vector<Scanned> walk = walked(*rs, 50000);
    ASSERT_EQ(walk.size(), book->rows().size());
    ASSERT_EQ(walk[1].values[1], QByteArray(""));
    ASSERT_EQ(walk[1].values[2], std::nullopt);
    ASSERT_EQ(walk[2].values[2], QByteArray::fromStdString(longValue));

    const auto scan = openedToScan(*book);
    EXPECT_EQ(scanned(*scan), walk);
    EXPECT_TRUE(readNoKeySet(*scan));
}

TEST_P(EntryScan, AViewOfItsOwnIsScannedThroughTheKeySet)
{
    auto rs = openBook({row("Cy", "Ames"), row("Ann", "Zorn"), row("Bob", "Moe"), row("Hid", "den")});
    rs->close();
    book->change(R"(DROP VIEW "Addresses Query"; CREATE VIEW "Addresses Query" AS SELECT * FROM Addresses )"
                 R"(WHERE FirstName <> 'Hid' ORDER BY FirstName)",
                 R"(DROP VIEW "Addresses Query"; CREATE VIEW "Addresses Query" AS SELECT * FROM "Addresses" )"
                 R"(WHERE "FirstName" <> 'Hid' ORDER BY "FirstName")");
    const auto walkedBook = book->open();
    const std::vector<Scanned> walk = walked(*walkedBook, 10);
    ASSERT_EQ(walk.size(), 3u);
    EXPECT_EQ(walk[0].values[0], QByteArray("Ann"));

    const auto scan = openedToScan(*book);
    EXPECT_EQ(scanned(*scan), walk);
    EXPECT_FALSE(readNoKeySet(*scan));
}

// Read without a key set only: the walk's pages do not take IDs at the ends of their range.
TEST_P(EntryScan, TheSmallestAndTheLargestIdThereCanBeAreScannedToo)
{
    auto rs = openBook({row("Mid")});
    const std::int64_t mid = rs->currentId();
    rs->close();
    book->change("INSERT INTO Addresses (ID, FirstName) VALUES (-9223372036854775808, 'Least'), "
                 "(9223372036854775807, 'Most')",
                 R"(INSERT INTO "Addresses" ("ID", "FirstName") VALUES (-9223372036854775808, 'Least'), )"
                 R"((9223372036854775807, 'Most'))");
    const auto only = [](std::int64_t id, const char *first) {
        Scanned entry{id, {}};
        entry.values[0] = QByteArray(first);
        return entry;
    };
    Scanned middle = only(mid, "Mid");
    for (std::size_t f = 1; f < kFieldCount; ++f)
        middle.values[f] = QByteArray("");
    const auto scan = openedToScan(*book);
    EXPECT_EQ(scanned(*scan), (std::vector<Scanned>{only(std::numeric_limits<std::int64_t>::min(), "Least"), middle,
                                                    only(std::numeric_limits<std::int64_t>::max(), "Most")}));
    EXPECT_TRUE(readNoKeySet(*scan));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EntryScan, kBookKinds, bookKindName);

} // namespace
