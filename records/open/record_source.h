// Opens the record source named by a Data control's DatabaseName: a book in a PostgreSQL
// database when the name is a connection URI, otherwise an SQLite address book, or a new empty
// one when no file has the name. An Access file from the earlier program is told by
// its first bytes; the caller is asked once whether to convert it now or to open it read-only for
// this run. Throws Failure when the file cannot serve as an address book.
#pragma once

#include "records/missing_book.h"
#include "records/open_purpose.h"
#include "records/recordset.h"

#include <functional>
#include <memory>

// Whether to convert the Access book `bookName` now, its original kept beside it under the file
// name `backupName` (true), or to open it read-only for this run (false). The caller words it.
using AskToConvert = std::function<bool(const QString &bookName, const QString &backupName)>;

// With nobody to ask, an Access file opens read-only.
std::unique_ptr<Recordset> openRecordSource(const QString &databaseName, const AskToConvert &askToConvert = {},
                                            MissingBook missing = MissingBook::Made,
                                            OpenPurpose purpose = OpenPurpose::Browse);
