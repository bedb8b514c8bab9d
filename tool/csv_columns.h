// Which field a CSV column holds, by its header: our own column names, and the names that mail
// programs and web address books write ("First Name", "Given Name", "Family Name", "Home
// Street", "Address 1 - City", "State", "Region", ...). Letter case, spaces and punctuation do
// not count: "first_name" and "First Name" are the same header.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>

struct CsvColumn {
    std::optional<std::size_t> field; // the entry field, when the header names one
    int rank = 0;                     // lower is a closer name, when several columns name one field
    bool isId = false;                // our own ID column: read, never stored (entries get new IDs)
};

CsvColumn csvColumnNamed(const QString &header);
