// Opens the record source named by a Data control's DatabaseName: a book in a PostgreSQL
// database when the name is a connection URI, otherwise an SQLite address book, or a new empty
// one when no file has the name. An Access file from the earlier program is told by
// its first bytes; the user is asked once whether to convert it now or to open it read-only for
// this run. Throws Failure when the file cannot serve as an address book.
#pragma once

#include "base/message_box.h"
#include "records/recordset.h"

#include <memory>

// Without a message box to ask through, an Access file opens read-only.
std::unique_ptr<Recordset> openRecordSource(const QString &databaseName, MessageBox *messages = nullptr);
