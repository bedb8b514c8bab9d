/*
 * Connects to a book's server first, then reads its keys into the cursor.
 */
#include "records/postgres/pg_recordset.h"

#include "records/book_name.h"

std::unique_ptr<PgRecordset> PgRecordset::open(const QString &uri)
{
    auto rs = std::unique_ptr<PgRecordset>(new PgRecordset(std::make_unique<PgStorage>(uri, shownBookName(uri))));
    rs->loadKeys();
    return rs;
}
