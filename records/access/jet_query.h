// The stored query "Addresses Query" of a Jet file, as its MSysQueries rows define it, and the
// order it gives the entries. We follow it only when it is the plain select of the five fields
// from the table Addresses that the earlier program used; any other query (a WHERE, a join,
// DISTINCT, a calculated or renamed column) would show entries we cannot reproduce faithfully.
#pragma once

#include "records/access/jet_book.h"
#include "records/access/jet_reader.h"

#include <optional>
#include <vector>

// One key of the ORDER BY: a field index 0..4, or kIdKey for the table's ID.
inline constexpr int kIdKey = -1;
struct SortKey {
    int field;
    bool descending;
    bool operator==(const SortKey &) const = default;
};

// `definition` holds the query's MSysQueries rows as Attribute, Expression, Flag, Name1, Name2.
// Returns its ORDER BY (possibly empty) when it is the plain select, nullopt otherwise.
std::optional<std::vector<SortKey>> plainQueryOrder(const std::vector<JetReader::Row> &definition);

// Sorts the entries (already in ID order) by the keys as Jet would: Null first, texts without
// regard to letter case, entries equal in every key keeping their order.
void sortEntries(std::vector<JetEntry> &entries, const std::vector<SortKey> &order);
