// Reads CSV (RFC 4180) with a header row into entries. The grammar, as RFC 4180 section 2 gives
// it (with LF alone accepted as a line break too, as files saved on Unix have it):
//
//   file        = header *(CRLF record) [CRLF]
//   header      = name *(COMMA name)
//   record      = field *(COMMA field)
//   field       = escaped / non-escaped
//   escaped     = DQUOTE *(TEXTDATA / COMMA / CR / LF / 2DQUOTE) DQUOTE
//   non-escaped = *TEXTDATA                 ; any character but COMMA, DQUOTE, CR and LF
//
// Every record has as many fields as the header; empty lines are skipped. The text is UTF-8
// (a byte order mark at the start is skipped). The header names the columns (csv_columns.h);
// columns it does not know are left out and listed. A cell is stored as it stands, and an
// empty one, or a field with no column, is the empty text.
#pragma once

#include "records/entry_fields.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

struct CsvEntries {
    std::vector<EntryValues> entries;
    QStringList ignoredColumns; // the headers of the columns left out, in file order
};

// Throws InputError on the first record that breaks the grammar or holds invalid UTF-8.
CsvEntries readCsvEntries(const QByteArray &bytes);

inline constexpr qsizetype kMaxCsvCellBytes = qsizetype{4} * 1024 * 1024;
