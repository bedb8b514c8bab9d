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
// COMMA is the separator the header row holds most: ",", ";" (spreadsheets in locales with a
// decimal comma) or tab. A record may have fewer fields than the header (the missing ones are
// empty) or more, when those past the header's are empty (mail programs end each row with
// one). Empty lines are skipped. The text is in the character set input_charset.h finds. The
// header names the columns (csv_columns.h). A cell is stored as it stands, and an empty one,
// or a field with no column, is the empty text. The Address box holds the extended part and
// the street joined by ", ", the State / Zip box the region and the postal code joined by a
// space; when no column names anybody, the display name or else the organisation is the first
// name. Cells no box shows go into the entry's card (csv_columns.h says as what).
#pragma once

#include "contacts/contacts_read.h"
#include "contacts/field_values.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

struct CsvEntries {
    std::vector<EntryValues> entries;
    QStringList ignoredColumns; // the headers of the columns left out, in file order
};

// The file's rows as entries, each with a card when its row holds more than the five fields
// show. Throws InputError on the first record that breaks the grammar; with `skipBad` a row with
// more cells than the header (past it not empty) is listed in the report and the next read.
ContactsRead readCsvFile(const QByteArray &bytes, const ReadOptions &options);
// The entries alone, and the columns whose cells no box shows (they go into the cards).
CsvEntries readCsvEntries(const QByteArray &bytes);

inline constexpr qsizetype kMaxCsvCellBytes = qsizetype{4} * 1024 * 1024;
