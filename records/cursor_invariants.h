// What must hold of the keyset cursor between any two of its operations, as its state tables
// (keyset_cursor.h) say. The debug and sanitizer builds check it after every public operation,
// as an assertion would, and a broken one ends the program naming it, at the operation that
// broke it rather than at a later read past the keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct CursorState {
    // The position.
    bool beforeFirst = false;
    bool onEntry = false;
    bool onDeleted = false;
    bool afterLast = false;
    std::size_t index = 0;
    std::size_t keyCount = 0;
    // What atEnd() and beforeStart() answer.
    bool atEnd = false;
    bool beforeStart = false;
    // The pending entry.
    bool adding = false;
    bool editing = false;
    bool hasEditedKey = false;
    bool anyTyped = false;
    // The page.
    std::size_t pageStart = 0;
    std::size_t pageCount = 0;
    // The change mark: the greatest key read from the book, and the keys this copy stored past
    // it. Looked at only when `keys` is given (it costs a pass over the key set).
    std::int64_t mark = 0;
    std::span<const std::int64_t> storedPastMark;
    std::span<const std::int64_t> keys;
    bool checkKeys = false;
};

// The first invariant `state` breaks, in words, or nullptr when it holds them all.
const char *brokenCursorInvariant(const CursorState &state);
// Aborts with the broken invariant named on standard error.
void checkCursorInvariants(const CursorState &state);
