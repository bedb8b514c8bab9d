/*
 * Picks the writer by the form of the name first and, for a file, by its leading bytes, refusing
 * an Access file before any writer is made.
 */
#include "records/open/book_writer_source.h"

#include "base/failure.h"
#include "records/access/jet_reader.h"
#include "records/book_name.h"
#include "records/postgres/pg_book_writer.h"
#include "records/sqlite/sqlite_book_writer.h"

#include <QFile>

std::unique_ptr<BookWriter> openBookWriter(const QString &name)
{
    if (isServerBookName(name))
        return PgBookWriter::open(name);
    QFile file(name);
    // A file that cannot be read here is left to the SQLite writer.
    if (file.open(QIODevice::ReadOnly) && JetReader::hasJetHeader(file.read(20)))
        throw Failure(QStringLiteral("The address book %1 is an Access file from the earlier program, which opens "
                                     "read-only: entries cannot be stored into it.")
                          .arg(quoted(name)));
    return SqliteBookWriter::open(name);
}
