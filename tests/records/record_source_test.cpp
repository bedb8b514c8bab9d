// The record source's behaviour on every kind of book: each test runs on an SQLite file and on
// a database of the run's PostgreSQL server.
#include "base/failure.h"
#include "tests/support/book_kinds.h"

#include <gtest/gtest.h>

namespace {

const QString kFirst = QStringLiteral("FirstName");

QString firstName(const Recordset &rs)
{
    if (!rs.hasCurrent())
        return QStringLiteral("<none>");
    return rs.Fields(kFirst).value_or(QStringLiteral("<null>"));
}

std::vector<Row> abc()
{
    return {row("Ann"), row("Bob"), row("Cy")};
}

using RecordSource = BookKindTest;

struct MoveCase {
    const char *name;
    std::vector<void (Recordset::*)()> moves;
    const char *current; // first name, or "<none>"
    std::int16_t eof;
    std::int16_t bof;
};

TEST_P(RecordSource, MoveSequencesGiveThePositionAndExactFlags)
{
    using R = Recordset;
    const MoveCase cases[] = {
        {"open: first entry", {}, "Ann", 0, 0},
        {"MoveLast", {&R::MoveLast}, "Cy", 0, 0},
        {"MoveNext from last passes the end", {&R::MoveLast, &R::MoveNext}, "<none>", -1, 0},
        {"MovePrevious from past the end", {&R::MoveLast, &R::MoveNext, &R::MovePrevious}, "Cy", 0, 0},
        {"MovePrevious from first goes before it", {&R::MovePrevious}, "<none>", 0, -1},
        {"MoveNext from before the first", {&R::MovePrevious, &R::MoveNext}, "Ann", 0, 0},
        {"walk", {&R::MoveNext, &R::MoveNext}, "Cy", 0, 0},
        {"MoveFirst after a walk", {&R::MoveNext, &R::MoveNext, &R::MoveFirst}, "Ann", 0, 0},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = openBook(abc());
        for (auto move : c.moves)
            ((*rs).*move)();
        EXPECT_EQ(firstName(*rs), QString::fromUtf8(c.current));
        EXPECT_EQ(rs->EOF_(), c.eof);
        EXPECT_EQ(rs->BOF(), c.bof);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordSource, kBookKinds, bookKindName);

} // namespace
