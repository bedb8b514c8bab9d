#include "records/access/jet_conversion.h"

#include "base/failure.h"
#include "base/save_file.h"
#include "records/sqlite/sqlite_connection.h"
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_transaction.h"
#include "records/stored_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as a taken
// name.
bool nameTaken(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

// The IDs stay what they were when they already give the order; otherwise the entries are
// numbered in their order, since our book shows its entries in ID order.
bool keepsIds(const JetBook &book)
{
    // IDs must be present and strictly rising: 3, 7, 9 are kept, while 3, 9, 7 or 3, 3, 7 make the
    // book number its entries 1, 2, 3. An empty book passes.
    for (std::size_t i = 0; i < book.entries.size(); ++i) {
        if (!book.entries[i].id || (i > 0 && *book.entries[i].id <= *book.entries[i - 1].id))
            return false;
    }
    return true;
}

// keepIds must be the result of keepsIds for this same book, since a kept ID is dereferenced
// without a check.
std::int64_t idOf(const JetBook &book, std::size_t i, bool keepIds)
{
    return keepIds ? *book.entries[i].id : static_cast<std::int64_t>(i) + 1;
}

void fill(sqlite3 *db, const JetBook &book)
{
    SqliteRecordset::createSchema(db);
    const bool keepIds = keepsIds(book);
    Transaction transaction(db, {});
    Statement insert(db, "INSERT INTO Addresses (ID, FirstName, LastName, Address, City, StateOrProvince) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (std::size_t i = 0; i < book.entries.size(); ++i) {
        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        insert.reset();
        insert.bindInt(1, idOf(book, i, keepIds));
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            const FieldValue &value = book.entries[i].values[f];
            // Parameters count from 1 and ?1 is the ID, so field 0 goes to ?2. The column list
            // above therefore has to follow the order of the entry's values.
            const int index = static_cast<int>(f) + 2;
            value ? insert.bindText(index, *value) : insert.bindNull(index);
        }
        insert.step();
    }
    transaction.commit();
}

// The check reads the new book's view back; nothing else of its SQL runs.
SqliteDb openFile(const QString &path, int flags)
{
    return openSqlite(path, {flags, StoredSql::ViewsRead});
}

// Reads the written book back through its view and compares every value with the Jet entries.
void check(const QString &path, const JetBook &book)
{
    SqliteDb db = openFile(path, SQLITE_OPEN_READONLY);
    Statement count(db.get(), "SELECT count(*) FROM Addresses");
    count.step();
    if (sqlite3_column_int64(count.get(), 0) != static_cast<std::int64_t>(book.entries.size()))
        throw Failure(QStringLiteral("it holds %1 entries instead of %2")
                          .arg(sqlite3_column_int64(count.get(), 0))
                          .arg(book.entries.size()));
    const bool keepIds = keepsIds(book);
    Statement rows(db.get(),
                   R"(SELECT ID, FirstName, LastName, Address, City, StateOrProvince FROM "Addresses Query")");
    std::size_t i = 0;
    for (; rows.step(); ++i) {
        // The bound is tested first, so idOf is not asked for an entry past the end when the view
        // shows too many rows.
        if (i >= book.entries.size() || sqlite3_column_int64(rows.get(), 0) != idOf(book, i, keepIds))
            throw Failure(QStringLiteral("entry %1 is not in its place").arg(i + 1));
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            // Result columns count from 0, unlike parameters, so field 0 is column 1 here but ?2
            // in fill.
            const int c = static_cast<int>(f) + 1;
            FieldValue stored;
            if (sqlite3_column_type(rows.get(), c) != SQLITE_NULL)
                stored = textOfUtf8(reinterpret_cast<const char *>(sqlite3_column_text(rows.get(), c)),
                                    sqlite3_column_bytes(rows.get(), c));
            // Both sides are optionals, so a NULL that came back as an empty text, or the reverse,
            // is a difference too.
            if (stored != book.entries[i].values[f])
                throw Failure(QStringLiteral("the field %1 of entry %2 came back different")
                                  .arg(QLatin1String(kEntryFields[f].dataField))
                                  .arg(i + 1));
        }
    }
    // Surplus rows were refused inside the loop; this catches a view that shows fewer than the
    // table holds.
    if (i != book.entries.size())
        throw Failure(QStringLiteral("it shows %1 entries instead of %2").arg(i).arg(book.entries.size()));
}

// Gives the original the backup name without ever replacing a file of that name. A second link
// keeps the original under its own name too until the new book has taken it.
struct KeptOriginal {
    QString name;
    // Tells undoKeep how to go back: true means the original has both names and the backup link is
    // just removed, false means it was moved and has to be renamed back.
    bool linked = false;
};

KeptOriginal keepOriginal(const QString &path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString backup = backupNameFor(path);
        const QByteArray to = QFile::encodeName(backup);
        if (::link(from.constData(), to.constData()) == 0)
            return {backup, true};
        // Another process took the name after backupNameFor found it free, so a new one is looked
        // for.
        if (errno == EEXIST)
            continue;
        // Folders that cannot hold hard links (FAT, some shares): a rename that never replaces.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return {backup, false};
        if (errno != EEXIST)
            throw Failure(QStringLiteral("%1: %2").arg(quoted(QFileInfo(backup).fileName()), systemError(errno)));
    }
    throw Failure(QStringLiteral("no free backup name was found"));
}

void undoKeep(const QString &path, const KeptOriginal &kept)
{
    const QByteArray backup = QFile::encodeName(kept.name);
    if (kept.linked)
        ::unlink(backup.constData());
    else
        ::rename(backup.constData(), QFile::encodeName(path).constData());
}

} // namespace

// The mark goes before the last suffix: friends.mdb gives "friends (Access original).mdb", then
// "friends (Access original 2).mdb" if that is taken. The name is not reserved, so the caller must
// still create it without replacing anything.
QString backupNameFor(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 1;; ++n) {
        const QString mark =
            n == 1 ? QStringLiteral(" (Access original)") : QStringLiteral(" (Access original %1)").arg(n);
        QString candidate = info.dir().filePath(info.completeBaseName() + mark + suffix);
        if (!nameTaken(candidate))
            return candidate;
    }
}

QString convertJetBook(const QString &path, const JetBook &book, const ConversionProbe &probe)
{
    const auto step = [&](ConversionStep s) {
        if (probe)
            probe(s);
    };
    SaveFile file(path);
    file.alsoDiscard("-journal");
    KeptOriginal kept;
    ConversionStep at = ConversionStep::Write;
    try {
        if (const int error = file.open())
            throw Failure(systemError(error));
        const QString temporary = QFile::decodeName(file.temporaryName());
        // The new book is the same document and keeps the original's permissions, except that
        // its owner, who asked for a book to work in, may write it (old files copied from a
        // CD or an archive are often marked read-only).
        struct stat original {};
        if (::stat(QFile::encodeName(path).constData(), &original) == 0)
            ::fchmod(file.handle(), (original.st_mode & 07777) | S_IWUSR);
        {
            SqliteDb db = openFile(temporary, SQLITE_OPEN_READWRITE);
            execute(db.get(), "PRAGMA journal_mode=DELETE", {});
            execute(db.get(), "PRAGMA synchronous=FULL", {});
            fill(db.get(), book);
            if (sqlite3_close(db.release()) != SQLITE_OK)
                throw Failure(QStringLiteral("the new file could not be closed"));
        }
        step(at);
        at = ConversionStep::Check;
        check(temporary, book);
        step(at);
        at = ConversionStep::Sync;
        if (::fsync(file.handle()) != 0)
            throw Failure(systemError(errno));
        step(at);
        at = ConversionStep::KeepOriginal;
        kept = keepOriginal(path);
        step(at);
        at = ConversionStep::Replace;
        // The commit brings the folder, and with it both names, to the disk.
        if (const SaveFile::Result committed = file.commit(); !committed)
            throw Failure(QStringLiteral("%1: %2").arg(QLatin1String(committed.step), systemError(committed.error)));
    } catch (const Failure &failure) {
        if (!kept.name.isEmpty())
            undoKeep(path, kept);
        file.cancel();
        static const char *const what[] = {
            "the new book could not be written beside it", "the new book did not read back the same",
            "the new book could not be saved to the disk", "the original could not be kept under a backup name",
            "the new book could not take the file's name",
        };
        throw Failure(QStringLiteral("The Access file %1 could not be converted: %2 (%3). Nothing was renamed and "
                                     "the original file was left as it was.")
                          .arg(quoted(path), QLatin1String(what[static_cast<int>(at)]), failure.message()));
    }
    return kept.name;
}

// Builds the book in memory with the same fill, so nothing is written beside the original; the
// path is only passed on to the recordset.
std::unique_ptr<SqliteRecordset> openReadOnlyCopy(const QString &path, const JetBook &book)
{
    SqliteDb db = openFile(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
    fill(db.get(), book);
    return SqliteRecordset::readOnlyOver(std::move(db), path);
}
