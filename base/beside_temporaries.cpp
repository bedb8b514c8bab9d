#include "base/beside_temporaries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The journal SQLite keeps beside a new book's temporary while its schema is written.
constexpr char kJournal[] = "-journal";

// The temporaries being written, read by the signal handler: a fixed table, so that the handler
// neither allocates nor locks. A process writes one or two at a time.
struct ListedTemporary {
    std::atomic<bool> listed{false};
    std::array<char, 4096> name{};
};
std::array<ListedTemporary, 8> listedTemporaries;

void removeListedAndEnd(int signal)
{
    for (ListedTemporary &temporary : listedTemporaries) {
        if (!temporary.listed.load(std::memory_order_acquire))
            continue;
        ::unlink(temporary.name.data());
        std::array<char, 4096 + sizeof kJournal> journal{};
        const std::size_t length = std::strlen(temporary.name.data());
        std::memcpy(journal.data(), temporary.name.data(), length);
        std::memcpy(journal.data() + length, kJournal, sizeof kJournal);
        ::unlink(journal.data());
    }
    // Ended as the signal ends a process, so whoever waits for it sees which one.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Whether `entry` is a name makeFileBeside gives a temporary of the target `fileName`: "." then
// the name, ".", and a random number in base 36.
bool isTemporaryName(const QString &entry, const QString &fileName)
{
    const QString stem = u'.' + fileName + u'.';
    if (!entry.startsWith(stem) || entry.size() == stem.size() || entry.size() > stem.size() + 7)
        return false;
    for (qsizetype i = stem.size(); i < entry.size(); ++i) {
        const QChar c = entry[i];
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
}

// Removes the temporary `name` when it is ours to remove: a regular file of this user's that no
// process holds. The lock taken here keeps a writer from taking it meanwhile, and the name is
// checked to be that same file before it goes.
void removeWhenStale(const QByteArray &name)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid()
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(name.constData(), &named) == 0 && named.st_dev == held.st_dev
        && named.st_ino == held.st_ino) {
        ::unlink(name.constData());
        ::unlink((name + kJournal).constData());
    }
    ::close(fd);
}

sigset_t endingSignals()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&ending, signal);
    return ending;
}

} // namespace

EndingSignalsHeldBack::EndingSignalsHeldBack()
{
    const sigset_t ending = endingSignals();
    pthread_sigmask(SIG_BLOCK, &ending, &before_);
}

EndingSignalsHeldBack::~EndingSignalsHeldBack()
{
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

bool holdTemporary(int fd, const QByteArray &name)
{
    struct stat st {};
    // A sweeping process that opened it before the lock holds it now, or has removed it already.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0)
        return false;
    if (name.size() >= static_cast<qsizetype>(ListedTemporary{}.name.size()))
        return true; // too long to list: a signal leaves it for the next write to remove
    for (ListedTemporary &temporary : listedTemporaries) {
        if (temporary.listed.load(std::memory_order_acquire))
            continue;
        std::memcpy(temporary.name.data(), name.constData(), static_cast<std::size_t>(name.size()) + 1);
        temporary.listed.store(true, std::memory_order_release);
        break;
    }
    return true;
}

void releaseTemporary(const QByteArray &name)
{
    for (ListedTemporary &temporary : listedTemporaries) {
        if (temporary.listed.load(std::memory_order_acquire) && name == temporary.name.data())
            temporary.listed.store(false, std::memory_order_release);
    }
}

void removeStaleTemporaries(const QString &path)
{
    const QFileInfo target(path);
    const QString fileName = target.fileName();
    const QDir folder = target.dir();
    // Read without a name filter, whose wildcards the target's own name could hold.
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (isTemporaryName(entry, fileName))
            removeWhenStale(QFile::encodeName(folder.filePath(entry)));
    }
}

void removeTemporariesAtSignals()
{
    struct sigaction action {};
    action.sa_handler = removeListedAndEnd;
    action.sa_mask = endingSignals();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
