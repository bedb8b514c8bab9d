// The Access files of tests/fixtures, and the rows their README lists.
#pragma once

#include "tests/support/book_fixture.h"

#include <QString>

#include <cstdint>
#include <ostream>
#include <vector>

// The full path of one of the fixture files. A file that is missing, or whose sha256 differs
// from the one tests/fixtures/README.md lists, throws with a message naming it, so the test
// using it fails there with that message instead of reading a wrong file.
QString jetFixture(const char *name);

struct IdRow {
    std::int64_t id;
    Row values;
    bool operator==(const IdRow &) const = default;
};

void PrintTo(const IdRow &row, std::ostream *out);

// The table Addresses of addresses-jet4.mdb and addresses-jet4-noquery.mdb, in ID order.
std::vector<IdRow> readmeAddresses();

// ID and the five fields of every entry of an SQLite book, in the order of "Addresses Query".
std::vector<IdRow> readBookWithIds(const QString &path);
