#include "base/file_replacement.h"

#include "base/beside_temporaries.h"
#include "base/save_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

// Hands all of `bytes` to `writeSome(data, size, done)` (a write or pwrite that may take part of
// them), in as many calls as it takes: 0, or the errno of the failure.
template <typename WriteSome>
int writeEvery(const QByteArray &bytes, WriteSome writeSome)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = writeSome(bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

} // namespace

int writeStream(int fd, const QByteArray &bytes)
{
    return writeEvery(bytes, [fd](const char *data, std::size_t size, qsizetype) { return ::write(fd, data, size); });
}

int makeFileBeside(const QString &path, QByteArray &name)
{
    const QFileInfo info(path);
    const QByteArray stem = QFile::encodeName(info.path()) + "/." + QFile::encodeName(info.fileName()) + '.';
    removeStaleTemporaries(path);
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const EndingSignalsHeldBack heldBack;
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fd;
        if (fd < 0)
            continue;
        if (holdTemporary(fd, name))
            return fd;
        ::close(fd); // another process's sweep took it first, and removes it
    }
    errno = EEXIST;
    return -1;
}

namespace {

// A file descriptor closed on every way out; close() reports what closing says.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }
    // 0, or the errno of a failed close (a network file system reports a failed write here).
    int close()
    {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// What the name is when it is not a regular file, which is never written.
std::optional<QString> notRegular(const struct stat &st)
{
    const auto leftAsItIs = [](const char *kind) {
        return QStringLiteral("it is %1, which was left as it is").arg(QLatin1String(kind));
    };
    if (S_ISLNK(st.st_mode))
        return leftAsItIs("a symbolic link");
    if (S_ISFIFO(st.st_mode))
        return leftAsItIs("a FIFO (a named pipe)");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return leftAsItIs("a device");
    if (S_ISDIR(st.st_mode))
        return leftAsItIs("a folder");
    if (!S_ISREG(st.st_mode))
        return leftAsItIs("not a regular file");
    return std::nullopt;
}

// Writes all of `bytes` at `offset`, in as many calls as it takes: 0, or the errno of the
// failure (a full disk gives ENOSPC, a file size limit EFBIG).
int writeAll(int fd, const QByteArray &bytes, off_t offset)
{
    return writeEvery(bytes, [fd, offset](const char *data, std::size_t size, qsizetype done) {
        return ::pwrite(fd, data, size, offset + static_cast<off_t>(done));
    });
}

struct BesideResult {
    std::optional<QString> problem;
    bool folderRefused = false; // no new file could be made in the folder
};

// The bytes into a new file in the same folder, which then takes the name in one rename.
// `write(fd)` writes them at the file's start: 0, or the errno of the failure.
BesideResult writeBeside(const QString &path, const std::function<int(int)> &write, const struct stat *old)
{
    const QByteArray name = QFile::encodeName(path);
    SaveFile file(path);
    if (const int error = file.open())
        return {QStringLiteral("no new file could be made beside it (%1)").arg(systemReason(error)),
                error == EACCES || error == EPERM || error == EROFS};
    const int fd = file.handle();
    const auto discard = [old](const char *what, int error) {
        QString problem = QStringLiteral("%1 failed (%2)").arg(QLatin1String(what), systemReason(error));
        if (old)
            problem += QStringLiteral(", so the old file was kept");
        return BesideResult{problem};
    };

    if (const int written = write(fd); written != 0) // a throw removes the new file with `file`
        return discard("writing", written);
    if (old && ::fchmod(fd, old->st_mode & 07777) != 0)
        return discard("setting its permissions", errno);
    // Root rewriting a user's file keeps it that user's; anyone else cannot, and need not.
    if (old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid())) {
        [[maybe_unused]] const int kept = ::fchown(fd, old->st_uid, old->st_gid);
    }
    // The name may have become something else since it was looked at.
    struct stat now {};
    if (::lstat(name.constData(), &now) == 0) {
        if (std::optional<QString> kind = notRegular(now))
            return {kind};
    }
    if (const SaveFile::Result committed = file.commit(); !committed)
        return discard(committed.step, committed.error);
    return {};
}

// The bytes over the file itself, for a folder that takes no new file. The room is reserved
// first, so a full disk stops the write before anything changed; what the new bytes cover is put
// back if a write fails all the same.
std::optional<QString> writeInPlace(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO put there since the look is neither followed
    // nor waited on.
    Descriptor file(::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return QStringLiteral("it could not be opened for writing (%1)").arg(systemReason(errno));
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        return QStringLiteral("it could not be looked at (%1)").arg(systemReason(errno));
    if (std::optional<QString> kind = notRegular(st))
        return kind;

    QByteArray before(bytes.size(), '\0');
    const ssize_t got = ::pread(file.get(), before.data(), static_cast<std::size_t>(before.size()), 0);
    if (got < 0)
        return QStringLiteral("it could not be read (%1)").arg(systemReason(errno));
    before.truncate(got);
    if (const int error = ::posix_fallocate(file.get(), 0, static_cast<off_t>(bytes.size())))
        return QStringLiteral("there is no room for it (%1), so the old file was kept").arg(systemReason(error));
    if (const int error = writeAll(file.get(), bytes, 0)) {
        if (writeAll(file.get(), before, 0) == 0 && ::ftruncate(file.get(), st.st_size) == 0
            && ::fsync(file.get()) == 0)
            return QStringLiteral("writing failed (%1), so the old file was kept").arg(systemReason(error));
        return QStringLiteral("writing failed (%1), and the old file could not be put back whole")
            .arg(systemReason(error));
    }
    if (::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0)
        return QStringLiteral("cutting it to its new length failed (%1)").arg(systemReason(errno));
    if (::fsync(file.get()) != 0)
        return QStringLiteral("writing to the disk failed (%1)").arg(systemReason(errno));
    if (const int error = file.close())
        return QStringLiteral("writing failed (%1)").arg(systemReason(error));
    return std::nullopt;
}

} // namespace

namespace {

// Whether `path` may be replaced: nothing when it may, what it is or why not otherwise; `old`
// and `exists` say what is there now.
std::optional<QString> replaceable(const QString &path, struct stat &old, bool &exists)
{
    const QByteArray name = QFile::encodeName(path);
    exists = ::lstat(name.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        return QStringLiteral("it could not be looked at (%1)").arg(systemReason(errno));
    if (exists) {
        if (std::optional<QString> kind = notRegular(old))
            return kind;
        if (::access(name.constData(), W_OK) != 0)
            return QStringLiteral("it is read-only (%1)").arg(systemReason(errno));
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> replaceRegularFileAsMade(const QString &path,
                                                const std::function<void(const ByteWriter &)> &make)
{
    struct stat old {};
    bool exists = false;
    if (std::optional<QString> problem = replaceable(path, old, exists))
        return problem;
    const auto writeAsMade = [&make](int fd) {
        int error = 0;
        off_t offset = 0;
        make([fd, &error, &offset](const QByteArray &bytes) {
            if (error != 0)
                return;
            error = writeAll(fd, bytes, offset);
            offset += static_cast<off_t>(bytes.size());
        });
        return error;
    };
    const BesideResult beside = writeBeside(path, writeAsMade, exists ? &old : nullptr);
    if (beside.problem && beside.folderRefused && exists) {
        QByteArray whole;
        make([&whole](const QByteArray &bytes) { whole += bytes; });
        return writeInPlace(path, whole);
    }
    return beside.problem;
}

std::optional<QString> replaceRegularFile(const QString &path, const QByteArray &bytes)
{
    struct stat old {};
    bool exists = false;
    if (std::optional<QString> problem = replaceable(path, old, exists))
        return problem;
    const BesideResult beside = writeBeside(
        path, [&bytes](int fd) { return writeAll(fd, bytes, 0); }, exists ? &old : nullptr);
    if (beside.problem && beside.folderRefused && exists)
        return writeInPlace(path, bytes);
    return beside.problem;
}
