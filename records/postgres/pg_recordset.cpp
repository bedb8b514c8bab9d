/*
 * Opens a server book: the storage connects first, then the key set is read at once or deferred
 * for a scan.
 */
#include "records/postgres/pg_recordset.h"

#include "records/book_name.h"

std::unique_ptr<PgRecordset> PgRecordset::open(const QString &uri, MissingBook missing, OpenPurpose purpose)
{
    auto rs =
        std::unique_ptr<PgRecordset>(new PgRecordset(std::make_unique<PgStorage>(uri, shownBookName(uri), missing)));
    if (purpose == OpenPurpose::Scan)
        rs->deferKeys();
    else
        rs->loadKeys();
    return rs;
}
