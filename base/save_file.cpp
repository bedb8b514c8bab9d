/*
 * Makes a file whole under a temporary name in the target's folder, then moves it onto the target.
 * After open() the caller fills the descriptor, and the three commits run through finish(), which
 * syncs, closes and leaves the naming to takeName(). Failures on that path end in cancel(), which
 * removes the temporary and resets the state, so another open() can follow. A non-empty temporary_
 * means there is still a file to remove.
 */
#include "base/save_file.h"

#include "base/beside_temporaries.h"
#include "base/file_replacement.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The function-local static is built on first use; while it is empty, reach() does nothing.
std::function<void(SaveFile::Moment, int)> &probe()
{
    static std::function<void(SaveFile::Moment, int)> theProbe;
    return theProbe;
}

void reach(SaveFile::Moment moment, int fd)
{
    if (probe())
        probe()(moment, fd);
}

} // namespace

void SaveFile::setProbe(std::function<void(Moment, int fd)> p)
{
    probe() = std::move(p);
}

SaveFile::SaveFile(QString target)
    : target_(std::move(target))
{
}

SaveFile::~SaveFile()
{
    cancel();
}

int SaveFile::open()
{
    cancel();
    fd_ = makeFileBeside(target_, temporary_);
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        return error != 0 ? error : EEXIST;
    }
    // The duplicate shares the open file description, so the file stays open through lock_ when
    // finish() closes fd_ before the rename.
    lock_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    return 0;
}

// Can be called repeatedly: after a commit or an earlier cancel the members are already reset and
// nothing is removed. The names are unlinked before the hold is released, so the file is held for
// as long as it can be found.
void SaveFile::cancel()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.constData());
        for (const QByteArray &suffix : companions_)
            ::unlink((temporary_ + suffix).constData());
        releaseTemporary(temporary_);
        temporary_.clear();
    }
    releaseLock();
}

void SaveFile::releaseLock()
{
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

SaveFile::Result SaveFile::commit()
{
    return finish(Over::Anything, nullptr);
}

SaveFile::Result SaveFile::commitToFreeName()
{
    return finish(Over::Nothing, nullptr);
}

SaveFile::Result SaveFile::commitOverEmpty(const struct stat &empty)
{
    return finish(Over::TheEmptyFile, &empty);
}

SaveFile::Result SaveFile::finish(Over over, const struct stat *empty)
{
    Result result;
    const auto failed = [&](const char *step, int error) {
        result.error = error;
        result.step = step;
        cancel();
        return result;
    };
    if (fd_ < 0)
        return failed("writing", EBADF);
    if (::fsync(fd_) != 0)
        return failed("writing to the disk", errno);
    reach(Moment::Closing, fd_);
    const int closed = ::close(fd_);
    // Cleared even when close() failed, so that cancel() does not close a number that may by then
    // belong to another file.
    fd_ = -1;
    if (closed != 0)
        return failed("writing", errno);
    reach(Moment::Renaming, -1);
    if (!takeName(over, empty, result)) {
        cancel();
        return result;
    }
    releaseTemporary(temporary_);
    temporary_.clear(); // it has the name now
    releaseLock();
    // The new name reaches the disk with its folder.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(target_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return result;
}

bool SaveFile::takeName(Over over, const struct stat *empty, Result &result)
{
    const QByteArray name = QFile::encodeName(target_);
    // Returns false so that `rename(...) == 0 || failed(errno)` gives true on success and
    // otherwise fills in the result.
    const auto failed = [&result](int error) {
        result.error = error;
        result.step = "giving the new file its name";
        return false;
    };
    switch (over) {
    case Over::Anything:
        return ::rename(temporary_.constData(), name.constData()) == 0 || failed(errno);
    case Over::TheEmptyFile: {
        struct stat now {};
        // Inode and device together identify the file; one that is gone, was swapped or has grown
        // to 1 byte counts as a taken name, with error left at 0.
        if (::lstat(name.constData(), &now) != 0 || now.st_ino != empty->st_ino || now.st_dev != empty->st_dev
            || now.st_size != 0) {
            result.nameTaken = true;
            return false;
        }
        return ::rename(temporary_.constData(), name.constData()) == 0 || failed(errno);
    }
    case Over::Nothing:
        if (::renameat2(AT_FDCWD, temporary_.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST) {
            result.nameTaken = true;
            return false;
        }
        if (errno != EINVAL && errno != ENOSYS)
            return failed(errno);
        // A file system without that rename: a second link does the same, refusing a name in use.
        if (::link(temporary_.constData(), name.constData()) != 0) {
            if (errno == EEXIST) {
                result.nameTaken = true;
                return false;
            }
            return failed(errno);
        }
        ::unlink(temporary_.constData());
        return true;
    }
    return failed(EINVAL);
}
