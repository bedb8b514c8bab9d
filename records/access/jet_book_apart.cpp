// readJetBookInChild: the Jet file is read by a forked child that sends the entries back through
// a pipe. libmdb 1.0 reads out of bounds on some damaged files; in the child that can only end
// the child, and the program refuses the file instead of crashing or reading garbage.
//
// libmdb also goes on past pages it cannot read (a cut-short file), only saying so on stderr.
// The child keeps its stderr in memory: anything libmdb said there means the file is damaged
// and what was read may be incomplete, so the file is refused.
#include "records/access/jet_book_in_process.h"

#include "base/failure.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QIODevice>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Long enough for a very large book, short enough that a child caught in a loop is ended.
constexpr int kTimeoutMs = 120000;
constexpr qint32 kOk = 1;
constexpr qint32 kRefused = 2;

Failure damaged(const QString &path)
{
    return Failure(
        QStringLiteral("The Access file %1 could not be read: it is damaged or cut short. The file was left as it "
                       "was.")
            .arg(quoted(path)));
}

QByteArray encode(const JetBook &book)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kOk << book.fromQuery << quint64(book.entries.size());
    for (const JetEntry &entry : book.entries) {
        out << entry.id.has_value() << qint64(entry.id.value_or(0));
        for (const FieldValue &value : entry.values)
            out << value.has_value() << value.value_or(QString());
    }
    return bytes;
}

QByteArray encodeRefusal(const QString &message)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kRefused << message;
    return bytes;
}

// Throws the child's Failure, or `damaged` when what came back is not whole.
JetBook decode(const QByteArray &bytes, const QString &path)
{
    QDataStream in(bytes);
    qint32 status = 0;
    in >> status;
    if (status == kRefused) {
        QString message;
        in >> message;
        if (in.status() != QDataStream::Ok || message.isEmpty())
            throw damaged(path);
        throw Failure(message);
    }
    JetBook book;
    quint64 count = 0;
    in >> book.fromQuery >> count;
    if (status != kOk || in.status() != QDataStream::Ok || count > quint64(bytes.size()))
        throw damaged(path);
    book.entries.resize(count);
    for (JetEntry &entry : book.entries) {
        bool hasId = false;
        qint64 id = 0;
        in >> hasId >> id;
        if (hasId)
            entry.id = id;
        for (FieldValue &value : entry.values) {
            bool has = false;
            QString text;
            in >> has >> text;
            if (has)
                value = text;
        }
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        throw damaged(path);
    return book;
}

[[noreturn]] void runChild(int out, const QString &path)
{
    // libmdb's knobs: texts must come out as UTF-8, and debug output is no complaint.
    ::unsetenv("MDBICONV");
    ::unsetenv("MDBOPTS");
    const int complaints = ::memfd_create("libmdb-stderr", MFD_CLOEXEC);
    if (complaints < 0 || ::dup2(complaints, STDERR_FILENO) < 0)
        _exit(1);
    QByteArray bytes;
    try {
        bytes = encode(readJetBook(path));
    } catch (const Failure &failure) {
        bytes = encodeRefusal(failure.message());
    } catch (...) {
        _exit(1);
    }
    if (::lseek(complaints, 0, SEEK_END) > 0)
        bytes = encodeRefusal(damaged(path).message());
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(out, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            _exit(1);
        data += n;
        left -= n;
    }
    _exit(0); // no atexit handlers or destructors of the parent's objects
}

// Everything the child writes until it closes the pipe; false when it takes too long.
bool readAll(int in, QByteArray &bytes)
{
    QElapsedTimer clock;
    clock.start();
    char buffer[65536];
    for (;;) {
        const qint64 left = kTimeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        pollfd p{in, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, n);
    }
}

} // namespace

JetBook readJetBookInChild(const QString &path)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw Failure(QStringLiteral("The Access file %1 could not be read: %2.")
                          .arg(quoted(path), QString::fromLocal8Bit(std::strerror(errno))));
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw Failure(QStringLiteral("The Access file %1 could not be read: %2.")
                          .arg(quoted(path), QString::fromLocal8Bit(std::strerror(error))));
    }
    if (child == 0) {
        ::close(fds[0]);
        runChild(fds[1], path);
    }
    ::close(fds[1]);
    QByteArray bytes;
    const bool whole = readAll(fds[0], bytes);
    ::close(fds[0]);
    if (!whole)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!whole)
        throw Failure(QStringLiteral("The Access file %1 could not be read: reading it did not finish in %2 seconds. "
                                     "The file was left as it was.")
                          .arg(quoted(path))
                          .arg(kTimeoutMs / 1000));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw damaged(path);
    return decode(bytes, path);
}
