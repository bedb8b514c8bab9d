// Address books for tests, written straight through SQLite so the record source under test
// plays no part in making them.
#pragma once

#include "records/entry_fields.h"

#include <QString>

#include <vector>

using Row = EntryValues;

// A row from five texts; "<null>" stands for Null.
Row row(const char *first, const char *last = "", const char *address = "", const char *city = "",
        const char *state = "");

void makeBook(const QString &path, const std::vector<Row> &rows);
// The rows of the book's "Addresses Query", in its order.
std::vector<Row> readBook(const QString &path);
// Runs one statement on the file, outside the record source.
void sqlOn(const QString &path, const char *sql);

// Breaks the book the way a bad disk sector does, where only reading that value meets it: the
// link at the start of the overflow page that holds the middle of a long value made of `fill`
// bytes now points past the end of the file. Throws when the file holds no such page.
void damageLongValue(const QString &path, char fill);
