#include "records/sqlite/new_book.h"

#include "base/beside_temporaries.h"
#include "base/failure.h"
#include "base/file_replacement.h"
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
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(temporary.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK)
        throw Failure(QStringLiteral("%1: %2.").arg(what, sqliteError(raw)));
    execute(raw, "PRAGMA journal_mode=DELETE", what);
    execute(raw, "PRAGMA synchronous=FULL", what);
    SqliteRecordset::createSchema(raw);
    if (sqlite3_close(db.release()) != SQLITE_OK)
        throw Failure(QStringLiteral("%1: the new file could not be closed.").arg(what));
}

// The new file takes the name: a missing one without ever replacing what another program made
// there meanwhile; an empty one only while it is still the same empty file. False when the name
// was taken meanwhile.
bool takeName(const QByteArray &temporary, const QByteArray &name, const struct stat *empty)
{
    if (empty) {
        struct stat now {};
        if (::lstat(name.constData(), &now) != 0 || now.st_ino != empty->st_ino || now.st_dev != empty->st_dev
            || now.st_size != 0)
            return false;
        if (::rename(temporary.constData(), name.constData()) != 0)
            throw Failure(systemReason(errno));
        return true;
    }
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw Failure(systemReason(errno));
    // A file system without that rename: a second link does the same, refusing a name in use.
    if (::link(temporary.constData(), name.constData()) != 0) {
        if (errno == EEXIST)
            return false;
        throw Failure(systemReason(errno));
    }
    ::unlink(temporary.constData());
    return true;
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

    QByteArray temporary;
    const int fd = makeFileBeside(path, temporary);
    if (fd < 0)
        notCreated(path, QStringLiteral("no new file could be made in its folder %1 (%2)")
                             .arg(quoted(QFileInfo(path).absolutePath()), systemReason(errno)));
    // The empty file's permissions (and owner, for root) carry over to the book that replaces it.
    if (replacesEmpty) {
        [[maybe_unused]] const int moded = ::fchmod(fd, old.st_mode & 07777);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
        }
    }
    // Kept open to the end: its lock tells other writers the temporary is not a killed one's.
    const auto closed = qScopeGuard([fd, &temporary] {
        releaseTemporary(temporary);
        ::close(fd);
    });
    const auto discard = [&temporary] {
        ::unlink(temporary.constData());
        ::unlink((temporary + "-journal").constData());
    };
    try {
        writeSchema(temporary);
    } catch (const Failure &) {
        discard();
        throw;
    }
    try {
        if (!takeName(temporary, name, replacesEmpty ? &old : nullptr))
            discard(); // another program made the file meanwhile; the caller opens that one
    } catch (const Failure &failure) {
        discard();
        notCreated(path, QStringLiteral("the new file could not take the name (%1)").arg(failure.message()));
    }
    // The new name reaches the disk with its folder.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}
