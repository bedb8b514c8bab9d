// The cursor's invariant check: a state that holds them all passes, and each planted break ends
// the program naming the invariant it broke.
#include "records/cursor_invariants.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keys 1 to 4 read from the book, and 9 stored here since.
const std::vector<std::int64_t> kKeys{1, 2, 3, 4, 9};
const std::vector<std::int64_t> kStoredHere{9};

// The sound state that the tests start from: index 2 is the third of five keys, the cached page
// covers the first four, and with the mark at 4 only key 9 lies past it, which is listed as stored
// here.
CursorState onThirdOfFive()
{
    CursorState state;
    state.onEntry = true;
    state.index = 2;
    state.keyCount = kKeys.size();
    state.pageStart = 0;
    state.pageCount = 4;
    state.mark = 4;
    state.storedPastMark = kStoredHere;
    state.keys = kKeys;
    state.checkKeys = true;
    return state;
}

TEST(CursorInvariants, StatesThatHoldThemAllPass)
{
    EXPECT_EQ(brokenCursorInvariant(onThirdOfFive()), nullptr);
    CursorState deletedLast = onThirdOfFive();
    deletedLast.onEntry = false;
    deletedLast.onDeleted = true;
    // Index 5 is allowed on a deleted entry, though the same index on an existing entry breaks an
    // invariant.
    deletedLast.index = kKeys.size(); // the place after the last entry
    EXPECT_EQ(brokenCursorInvariant(deletedLast), nullptr);
    // With no entries the cursor is before the start and at the end at once. The typed text is in
    // order because an entry is being added.
    CursorState emptyBook;
    emptyBook.beforeFirst = true;
    emptyBook.atEnd = true;
    emptyBook.beforeStart = true;
    emptyBook.adding = true;
    emptyBook.anyTyped = true;
    EXPECT_EQ(brokenCursorInvariant(emptyBook), nullptr);
    // Has to return; on a broken state it would end the test program.
    checkCursorInvariants(onThirdOfFive());
}

TEST(CursorInvariantsDeathTest, EachPlantedBreakIsCaughtAndNamed)
{
    // Static, so that the lambdas can name these without a capture; a lambda with a capture would
    // not convert to the plain function pointer in `plant`.
    static const std::vector<std::int64_t> unknownKey{1, 2, 3, 4, 9, 12};
    // Key 3 is not past the mark at 4, so it cannot have been stored past it.
    static const std::vector<std::int64_t> storedBelowMark{3, 9};
    const struct {
        const char *named;
        void (*plant)(CursorState &);
    } cases[] = {
        {"before the first entry implies index 0",
         [](CursorState &s) {
             s.onEntry = false;
             s.beforeFirst = true;
             // Set to agree with beforeFirst, so that the index, still 2, is the only thing wrong.
             s.beforeStart = true;
         }},
        {"on an entry implies the index is inside the keys", [](CursorState &s) { s.index = 5; }},
        {"on a deleted entry implies the index is at most the number of keys",
         [](CursorState &s) {
             s.onEntry = false;
             s.onDeleted = true;
             // One more than the five keys; 5 itself would still hold.
             s.index = 6;
         }},
        {"atEnd is true exactly after the last entry or with no entries", [](CursorState &s) { s.atEnd = true; }},
        {"atEnd is true exactly after the last entry or with no entries",
         [](CursorState &s) {
             s.onEntry = false;
             s.afterLast = true; // and atEnd() says false
         }},
        {"beforeStart is true exactly before the first entry or with no entries",
         [](CursorState &s) { s.beforeStart = true; }},
        {"beforeStart is true exactly before the first entry or with no entries",
         [](CursorState &s) {
             s.onEntry = false;
             s.beforeFirst = true;
             s.index = 0; // and beforeStart() says false
         }},
        {"editing implies an edited key", [](CursorState &s) { s.editing = true; }},
        {"adding implies no edited key",
         [](CursorState &s) {
             s.adding = true;
             s.hasEditedKey = true;
         }},
        {"typed fields imply a pending entry", [](CursorState &s) { s.anyTyped = true; }},
        {"the cached page lies within the keys", [](CursorState &s) { s.pageStart = 2; }},
        {"what was stored past the change mark lies past it",
         [](CursorState &s) { s.storedPastMark = storedBelowMark; }},
        {"a key past the change mark is one this copy stored",
         [](CursorState &s) {
             s.keys = unknownKey;
             // The count follows the longer list, so that key 12, past the mark but not among
             // those stored here, is the only break.
             s.keyCount = unknownKey.size();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        // A fresh state for each case keeps one planted break from hiding the next.
        CursorState state = onThirdOfFive();
        c.plant(state);
        EXPECT_STREQ(brokenCursorInvariant(state), c.named);
        // The check runs in a child process that is expected to die, and its error output is
        // matched against the invariant's wording.
        EXPECT_DEATH(checkCursorInvariants(state), c.named);
    }
}

} // namespace
