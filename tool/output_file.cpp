#include "tool/output_file.h"

#include "base/failure.h"
#include "base/file_replacement.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity identity(const struct stat &st)
{
    return {st.st_dev, st.st_ino};
}

[[noreturn]] void notWritten(const QString &path, const QString &reason)
{
    throw Failure(QStringLiteral("The file %1 could not be written: %2.").arg(quoted(path), reason));
}

// A FIFO or a character device takes the bytes as they come: it is opened as it is (never made,
// never truncated) and written in order, every write and the close checked.
void writeToStream(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        notWritten(path, QStringLiteral("it could not be opened for writing (%1)").arg(systemReason(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        notWritten(path, QStringLiteral("it changed into another kind of file while it was opened"));
    }
    const int error = writeStream(fd, bytes);
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (error == EPIPE)
        notWritten(path, QStringLiteral("it was closed before everything was written: the program reading it ended "
                                        "early"));
    if (error != 0)
        notWritten(path, QStringLiteral("writing failed (%1)").arg(systemReason(error)));
    if (closed != 0 && closed != EINTR)
        notWritten(path, QStringLiteral("writing failed (%1)").arg(systemReason(closed)));
}

} // namespace

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return identity(st);
}

std::optional<FileIdentity> identityOfDescriptor(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return identity(st);
}

void refuseWritingOverBook(const QString &path, const std::optional<FileIdentity> &book)
{
    if (book && identityOf(path) == book)
        throw Failure(QStringLiteral("The file %1 is the address book being read: nothing was written, and the book "
                                     "was left as it was.")
                          .arg(quoted(path)));
}

void writeOutputFile(const QString &path, const std::optional<FileIdentity> &book,
                     const std::function<void(const ByteWriter &)> &make)
{
    refuseWritingOverBook(path, book);
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno != ENOENT)
            notWritten(path, QStringLiteral("it could not be looked at (%1)").arg(systemReason(errno)));
        // A new file (or a link to a missing one, which the writer refuses).
        if (std::optional<QString> reason = replaceRegularFileAsMade(path, make))
            notWritten(path, *reason);
        return;
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        // Gathered whole first: a stream cannot take back what a failure stopped halfway.
        QByteArray whole;
        make([&whole](const QByteArray &bytes) { whole += bytes; });
        writeToStream(path, whole);
        return;
    }
    // A link is followed to the file it names, which is replaced in its own folder; the link stays.
    char *real = ::realpath(name.constData(), nullptr);
    if (!real)
        notWritten(path, QStringLiteral("it could not be looked at (%1)").arg(systemReason(errno)));
    const QString target = QFile::decodeName(real);
    ::free(real); // NOLINT(cppcoreguidelines-no-malloc): realpath's own allocation
    if (std::optional<QString> reason = replaceRegularFileAsMade(target, make))
        notWritten(path, *reason);
}
