/*
 * Tests a snapshot of the cursor's state rule by rule and returns the text of the first one
 * broken, so a state that breaks several names just one. The flag and count tests take constant
 * time; the pass over the keys comes last and runs only on request. The aborting wrapper prints
 * that text first.
 */
#include "records/cursor_invariants.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Every key of the set is one read from the book (at most the mark) or one this copy stored
// past it; what was stored past it lies past it.
const char *brokenMark(const CursorState &state)
{
    const auto past = state.storedPastMark;
    if (std::any_of(past.begin(), past.end(), [&](std::int64_t key) { return key <= state.mark; }))
        return "what was stored past the change mark lies past it";
    for (const std::int64_t key : state.keys) {
        // With mark 10 and 12 stored here, the keys 3, 10 and 12 pass, while 11 is refused.
        if (key > state.mark && std::find(past.begin(), past.end(), key) == past.end())
            return "a key past the change mark is one this copy stored";
    }
    return nullptr;
}

} // namespace

const char *brokenCursorInvariant(const CursorState &state)
{
    if (state.beforeFirst && state.index != 0)
        return "before the first entry implies index 0";
    if (state.onEntry && state.index >= state.keyCount)
        return "on an entry implies the index is inside the keys";
    // Equality is allowed here: when the last of 5 entries is deleted, 4 keys remain and the index
    // is 4.
    if (state.onDeleted && state.index > state.keyCount)
        return "on a deleted entry implies the index is at most the number of keys";
    if (state.atEnd != (state.keyCount == 0 || state.afterLast))
        return "atEnd is true exactly after the last entry or with no entries";
    if (state.beforeStart != (state.keyCount == 0 || state.beforeFirst))
        return "beforeStart is true exactly before the first entry or with no entries";
    if (state.editing && !state.hasEditedKey)
        return "editing implies an edited key";
    if (state.adding && state.hasEditedKey)
        return "adding implies no edited key";
    if (state.anyTyped && !state.adding && !state.editing)
        return "typed fields imply a pending entry";
    // A page starting at 8 with 4 entries needs at least 12 keys; without a page its start is
    // ignored.
    if (state.pageCount > 0 && state.pageStart + state.pageCount > state.keyCount)
        return "the cached page lies within the keys";
    if (state.checkKeys)
        return brokenMark(state);
    return nullptr;
}

void checkCursorInvariants(const CursorState &state)
{
    if (const char *broken = brokenCursorInvariant(state)) {
        std::fprintf(stderr, "keyset cursor invariant broken: %s\n", broken);
        std::abort();
    }
}
