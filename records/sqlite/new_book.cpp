#include "records/sqlite/new_book.h"

#include "base/beside_temporaries.h"
#include "base/failure.h"
#include "base/file_replacement.h"
#include "base/save_file.h"
#include "records/sqlite/sqlite_connection.h"
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_recordset.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void notCreated(const QString &path, const QString &reason)
{
    throw Failure(QStringLiteral("The new address book %1 could not be created: %2.").arg(quoted(path), reason));
}

// The schema into the file `temporary`, committed with a full sync, and the connection closed.
// Throws Failure with the whole message.
void writeSchema(const QByteArray &temporary)
{
    const QString what = QStringLiteral("The new address book could not be created");
    SqliteDb db;
    try {
        db = openSqlite(QFile::decodeName(temporary), {SQLITE_OPEN_READWRITE, StoredSql::Off});
    } catch (const SqliteFailure &failure) {
        throw Failure(QStringLiteral("%1: %2.").arg(what, failure.message()));
    }
    sqlite3 *raw = db.get();
    execute(raw, "PRAGMA journal_mode=DELETE", what);
    execute(raw, "PRAGMA synchronous=FULL", what);
    SqliteRecordset::createSchema(raw);
    if (sqlite3_close(db.release()) != SQLITE_OK)
        throw Failure(QStringLiteral("%1: the new file could not be closed.").arg(what));
}

} // namespace

bool isEmptyRegularFile(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

void makeNewBook(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat old {};
    const bool replacesEmpty = ::lstat(name.constData(), &old) == 0;
    if (replacesEmpty && !(S_ISREG(old.st_mode) && old.st_size == 0))
        notCreated(path, QStringLiteral("the name is taken by a file that is not empty"));

    SaveFile file(path);
    file.alsoDiscard("-journal");
    if (const int error = file.open())
        notCreated(path, QStringLiteral("no new file could be made in its folder %1 (%2)")
                             .arg(quoted(QFileInfo(path).absolutePath()), systemReason(error)));
    // The empty file's permissions (and owner, for root) carry over to the book that replaces it.
    if (replacesEmpty) {
        [[maybe_unused]] const int moded = ::fchmod(file.handle(), old.st_mode & 07777);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int owned = ::fchown(file.handle(), old.st_uid, old.st_gid);
        }
    }
    writeSchema(file.temporaryName()); // a failure removes the new file with `file`
    const SaveFile::Result taken = replacesEmpty ? file.commitOverEmpty(old) : file.commitToFreeName();
    // A name taken meanwhile is another program's file, which the caller opens.
    if (taken.error != 0)
        notCreated(path, QStringLiteral("the new file could not take the name (%1)").arg(systemReason(taken.error)));
}
