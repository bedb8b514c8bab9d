// Picks the writer for a book by its name, as openRecordSource picks the record source.
#include "records/book_writer.h"

#include "base/failure.h"
#include "records/access/jet_reader.h"
#include "records/book_name.h"
#include "records/sqlite/sqlite_book_writer.h"

#include <QFile>

std::unique_ptr<BookWriter> openBookWriter(const QString &name)
{
    // The name is judged as a server name first, because everything below treats it as a file
    // path.
    if (isServerBookName(name))
        throw Failure(QStringLiteral("Entries cannot be appended to the book %1 on a server by this program yet: "
                                     "nothing was stored.")
                          .arg(quoted(shownBookName(name))));
    QFile file(name);
    // Opening read-only never creates the file. A name that cannot be opened, such as a new
    // book's, skips the header test and goes to SqliteBookWriter::open, as does a file without the
    // Jet header.
    if (file.open(QIODevice::ReadOnly) && JetReader::hasJetHeader(file.read(20)))
        throw Failure(QStringLiteral("The address book %1 is an Access file from the earlier program, which opens "
                                     "read-only: entries cannot be stored into it.")
                          .arg(quoted(name)));
    return SqliteBookWriter::open(name);
}
