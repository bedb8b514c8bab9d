// What must hold of the keyset cursor between any two of its operations. The sanitizer build
// checks it after every public operation, and a broken one ends the program naming it, at the
// operation that broke it rather than at a later read past the keys.
#pragma once

#include <cstddef>

struct CursorState {
    bool onEntry = false;
    bool onDeleted = false;
    std::size_t index = 0;
    std::size_t keyCount = 0;
    bool editing = false;
    bool hasEditedKey = false;
    bool anyTyped = false;
    bool pending = false;
    std::size_t pageStart = 0;
    std::size_t pageCount = 0;
};

// The first invariant `state` breaks, in words, or nullptr when it holds them all.
const char *brokenCursorInvariant(const CursorState &state);
// Aborts with the broken invariant named on standard error.
void checkCursorInvariants(const CursorState &state);
