// The entries of an address book kept in an Access (Jet) file by the earlier program.
//
// They are those of its stored query "Addresses Query" when that is the plain select of the five
// fields the earlier program used (with its ORDER BY); otherwise those of the table Addresses in
// ID order. A file without that table, or whose table lacks the ID and the five text columns, is
// not an address book.
#pragma once

#include "records/entry_fields.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct JetEntry {
    std::optional<std::int64_t> id; // the table's ID; Null only in a damaged file
    EntryValues values;
};

struct JetBook {
    std::vector<JetEntry> entries; // in the order the book shows them
    bool fromQuery = false;        // ordered by "Addresses Query" rather than by ID
};

// Reads the book in a child process, so that a damaged file that upsets libmdb can only end
// that child. Throws Failure naming the file when it is damaged or not an address book.
JetBook readJetBookInChild(const QString &path);
