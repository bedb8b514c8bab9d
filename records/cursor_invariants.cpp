/*
 * Checks a snapshot of the cursor's state against rules tested in a fixed order, and aborts the
 * program on the first one broken.
 */
#include "records/cursor_invariants.h"

#include <cstdio>
#include <cstdlib>

const char *brokenCursorInvariant(const CursorState &state)
{
    if (state.onEntry && state.index >= state.keyCount)
        return "on an entry implies the index is inside the keys";
    // One looser than on an entry: with 3 keys, index 3 passes here but fails above.
    if (state.onDeleted && state.index > state.keyCount)
        return "on a deleted entry implies the index is at most the number of keys";
    if (state.editing && !state.hasEditedKey)
        return "editing implies an edited key";
    if (state.anyTyped && !state.pending)
        return "typed fields imply a pending entry";
    // An empty page is exempt, so its pageStart may hold anything.
    if (state.pageCount > 0 && state.pageStart + state.pageCount > state.keyCount)
        return "the cached page lies within the keys";
    return nullptr;
}

void checkCursorInvariants(const CursorState &state)
{
    if (const char *broken = brokenCursorInvariant(state)) {
        std::fprintf(stderr, "keyset cursor invariant broken: %s\n", broken);
        std::abort();
    }
}
