// Writes entries as CSV (RFC 4180): the header row ID,FirstName,LastName,Address,City,
// StateOrProvince, UTF-8, each row ended by CRLF, a cell in double quotes (its own quotes
// doubled) when it holds a comma, a quote or a line break. Null and the empty text are both an
// empty cell: CSV cannot tell them apart. ID is the `id` given: an export
// writes the ID the book stores for the entry.
#pragma once

#include "contacts/byte_sink.h"
#include "contacts/field_values.h"

#include <QByteArray>

void appendCsvHeader(QByteArray &out);
void appendCsvRow(ByteSink &out, qint64 id, const Utf8Entry &entry);
void appendCsvRow(QByteArray &out, qint64 id, const EntryValues &entry);
