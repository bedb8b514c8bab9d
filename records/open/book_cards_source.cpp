// Reads a book's cards by its name, as openRecordSource picks the record source.
#include "records/book_cards.h"

#include "records/access/jet_reader.h"
#include "records/book_name.h"
#include "records/postgres/pg_cards.h"
#include "records/sqlite/sqlite_cards.h"

#include <QFile>

StoredCards readStoredCards(const QString &name)
{
    if (isServerBookName(name))
        return readPgCards(name);
    QFile file(name);
    if (file.open(QIODevice::ReadOnly) && JetReader::hasJetHeader(file.read(20)))
        return {}; // the earlier program kept no cards
    return readSqliteCards(name);
}
