// Opens the record source named by a Data control's DatabaseName: an SQLite address book, or a
// new empty one when no file has the name. Throws Failure when the file cannot serve as one.
#pragma once

#include "recordset.h"

#include <memory>

std::unique_ptr<Recordset> openRecordSource(const QString &databaseName);
