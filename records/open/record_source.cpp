/*
 * Sends a name down one of three paths: a connection URI to the server's source, a file with the
 * Access header to conversion or a read-only copy, and all else to SQLite. An Access file is read
 * once, and either outcome is made from that reading.
 */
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

bool askToConvert(MessageBox &messages, const QString &name)
{
    const QString prompt =
        QStringLiteral("The address book %1 is an Access file from the earlier program.\n\n"
                       "Convert it into the new format now? The original is kept unchanged beside it as %2.\n\n"
                       "No opens it read-only for this run.")
            .arg(quoted(name), quoted(QFileInfo(backupNameFor(name)).fileName()));
    return messages.show(prompt, MessageBox::Buttons::YesNo) == MessageBox::Answer::Yes;
}

} // namespace

std::unique_ptr<Recordset> openRecordSource(const QString &databaseName, MessageBox *messages)
{
    if (isServerBookName(databaseName))
        return PgRecordset::open(databaseName);
    if (!isJetFile(databaseName))
        return SqliteRecordset::open(databaseName);
    // Read before asking: a file that is no address book is refused without a question.
    const JetBook book = readJetBookApart(databaseName);
    // With no message box the answer counts as No. After a conversion the same name is opened as
    // SQLite, so convertJetBook must leave the new book under databaseName.
    if (messages && askToConvert(*messages, databaseName)) {
        convertJetBook(databaseName, book);
        return SqliteRecordset::open(databaseName);
    }
    return openReadOnlyCopy(databaseName, book);
}
