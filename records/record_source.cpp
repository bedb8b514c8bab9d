/*
 * Hands the name unchanged to SqliteRecordset, whose failures reach the caller.
 */
#include "record_source.h"

#include "sqlite_recordset.h"

std::unique_ptr<Recordset> openRecordSource(const QString &databaseName)
{
    return SqliteRecordset::open(databaseName);
}
