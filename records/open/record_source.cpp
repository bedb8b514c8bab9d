#include "records/open/record_source.h"

#include "base/failure.h"
#include "records/access/jet_book.h"
#include "records/access/jet_conversion.h"
#include "records/access/jet_reader.h"
#include "records/book_name.h"
#include "records/postgres/pg_recordset.h"
#include "records/sqlite/sqlite_recordset.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The file's kind comes from its first bytes, never from its name.
bool isJetFile(const QString &name)
{
    QFile file(name);
    // A missing file or a directory counts as not Access, so the name goes on to SqliteRecordset.
    if (!QFileInfo(name).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    return JetReader::hasJetHeader(file.read(20));
}

} // namespace

std::unique_ptr<Recordset> openRecordSource(const QString &databaseName, const AskToConvert &askToConvert,
                                            MissingBook missing, OpenPurpose purpose)
{
    if (isServerBookName(databaseName))
        return PgRecordset::open(databaseName, missing, purpose);
    if (!isJetFile(databaseName))
        return SqliteRecordset::open(databaseName, {}, missing, purpose);
    // Read before asking: a file that is no address book is refused without a question.
    const JetBook book = readJetBookInChild(databaseName);
    if (askToConvert && askToConvert(databaseName, QFileInfo(backupNameFor(databaseName)).fileName())) {
        convertJetBook(databaseName, book);
        return SqliteRecordset::open(databaseName);
    }
    return openReadOnlyCopy(databaseName, book);
}
