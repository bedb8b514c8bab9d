// The cursor's invariant check: a state that holds them all passes, and each planted break ends
// the program naming the invariant it broke.
#include "records/cursor_invariants.h"

#include <gtest/gtest.h>

namespace {

// Builds a valid cursor state, on index 2 of four keys with all four in the cached page, from
// which the tests depart one step at a time. brokenCursorInvariant returns the name of the broken
// rule, or null when all hold; checkCursorInvariants ends the program with that name.
CursorState onThirdOfFour()
{
    CursorState state;
    state.onEntry = true;
    state.index = 2;
    state.keyCount = 4;
    state.pageStart = 0;
    state.pageCount = 4;
    return state;
}

TEST(CursorInvariants, AStateThatHoldsThemAllPasses)
{
    EXPECT_EQ(brokenCursorInvariant(onThirdOfFour()), nullptr);
    CursorState deletedLast = onThirdOfFour();
    deletedLast.onEntry = false;
    deletedLast.onDeleted = true;
    deletedLast.index = 4; // the place after the last entry
    EXPECT_EQ(brokenCursorInvariant(deletedLast), nullptr);
    checkCursorInvariants(onThirdOfFour());
}

// Each plant must break just the rule it names. With four keys, index 4 is too far for an entry
// but allowed for a deleted one, where 5 is the first bad value. A page of four starting at 1
// would end at 5.
TEST(CursorInvariantsDeathTest, EachPlantedBreakIsCaughtAndNamed)
{
    const struct {
        const char *named;
        void (*plant)(CursorState &);
    } cases[] = {
        {"on an entry implies the index is inside the keys", [](CursorState &s) { s.index = 4; }},
        {"on a deleted entry implies the index is at most the number of keys",
         [](CursorState &s) {
             s.onEntry = false;
             s.onDeleted = true;
             s.index = 5;
         }},
        {"editing implies an edited key",
         [](CursorState &s) {
             s.pending = true;
             s.editing = true;
         }},
        {"typed fields imply a pending entry", [](CursorState &s) { s.anyTyped = true; }},
        {"the cached page lies within the keys", [](CursorState &s) { s.pageStart = 1; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        CursorState state = onThirdOfFour();
        c.plant(state);
        EXPECT_STREQ(brokenCursorInvariant(state), c.named);
        // The check runs in a child process, and the name is matched as a pattern against its
        // error output.
        EXPECT_DEATH(checkCursorInvariants(state), c.named);
    }
}

} // namespace
