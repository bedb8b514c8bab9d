// The search on a server book whose database has a collation of its own: the server narrows the
// search, and its upper() follows the database's letters (in Turkish "i" is the capital "İ"),
// while the search compares letters by one rule in every book. Whatever the collation, the
// entries found are the plain walk's.
#include "records/postgres/pg_connection.h"
#include "records/postgres/pg_recordset.h"
#include "records/search_case.h"
#include "tests/records/postgres/pg_test_helpers.h"
#include "tests/support/pg_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The first names of the entries `seek` stops on, from the first entry to the end; at most one
// step more than the book has entries.
QStringList offered(Recordset &rs, std::size_t entries, const std::function<void()> &seek)
{
    QStringList names;
    rs.moveFirst();
    for (std::size_t step = 0; step <= entries; ++step) {
        seek();
        if (rs.atEnd())
            return names;
        names << firstName(rs);
        rs.moveNext();
    }
    ADD_FAILURE() << "the search does not reach the end";
    return names;
}

std::string listed(const QStringList &names)
{
    return names.join(QStringLiteral(", ")).toStdString();
}

int counted(Recordset &rs, const std::function<void(const std::function<void()> &)> &pass)
{
    int count = 0;
    rs.moveFirst();
    pass([&count] { ++count; });
    return count;
}

TEST(PgSearchCollation, ATurkishDatabaseFindsWhatThePlainWalkFinds)
{
    // ICU's Turkish, which the server has without any locale of the system's.
    TestDatabase db(QStringLiteral("TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'tr-TR'"));
    const std::vector<EntryValues> entries{
        entry("capital I", "", "", "I"),       entry("small i", "", "", "i"),
        entry("dotless i", "", "", "\u0131"),  entry("dotted capital I", "", "", "\u0130"),
        entry("Istanbul", "", "", "Istanbul"), entry("istanbul", "", "", "istanbul"),
        entry("ISTANBUL", "", "", "ISTANBUL"), entry("dotless istanbul", "", "", "\u0131stanbul"),
        entry("other", "", "", "Izmir"),
    };
    db.makeBook(entries);
    {
        // What makes this database one to test on: its upper() of "i" is not "I".
        const PgConn conn(PQconnectdb(db.uri().toUtf8().constData()));
        const PgResult upper = pgExec(conn.get(), R"(SELECT upper('i'), upper('i' COLLATE "C"))");
        ASSERT_EQ(pgText(upper.get(), 0, 0), QStringLiteral("\u0130"));
        ASSERT_EQ(pgText(upper.get(), 0, 1), QStringLiteral("I"));
    }
    auto rs = PgRecordset::open(db.uri());
    constexpr std::size_t kCity = 3;
    const struct {
        const char *keyword;
        QStringList found;
    } cases[] = {
        {"I", {"capital I", "small i", "dotless i"}},
        {"i", {"capital I", "small i", "dotless i"}},
        {"istanbul", {"Istanbul", "istanbul", "ISTANBUL", "dotless istanbul"}},
        {"\u0130", {"dotted capital I"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyword);
        const SearchKeyword keyword(QString::fromUtf8(c.keyword));
        const QStringList plain = offered(*rs, entries.size(), [&] { rs->Recordset::moveToMatch(kCity, keyword); });
        const QStringList narrowed = offered(*rs, entries.size(), [&] { rs->moveToMatch(kCity, keyword); });
        EXPECT_EQ(listed(plain), listed(c.found));
        EXPECT_EQ(listed(narrowed), listed(plain));
        EXPECT_EQ(counted(*rs, [&](const auto &each) { rs->passMatches(kCity, keyword, each); }), plain.size());
        EXPECT_EQ(counted(*rs, [&](const auto &each) { rs->Recordset::passMatches(kCity, keyword, each); }),
                  plain.size());
    }
}

} // namespace
