// A file made whole beside the one it makes or replaces, as Qt's QSaveFile does: open() makes a
// new file under a hidden name in the same folder; a commit brings it to the disk, closes it (a
// failed close fails the commit, since a network file system reports a lost write there) and
// gives it the name in one rename, then brings the folder to the disk; cancel(), or the end of
// the object without a commit, removes it, so the old file (or no file) stays.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

#include <sys/stat.h>

class SaveFile {
public:
    explicit SaveFile(QString target);
    ~SaveFile();
    SaveFile(const SaveFile &) = delete;
    SaveFile &operator=(const SaveFile &) = delete;

    // 0, or the errno of the failure (EACCES, EPERM or EROFS when the folder takes no new file).
    // The new file has the mode (less the umask) that any new file gets.
    int open();
    // The new file's descriptor, for writing and setting its mode; -1 once committed or cancelled.
    int handle() const { return fd_; }
    // Its name, for a writer that opens it by name (SQLite).
    const QByteArray &temporaryName() const { return temporary_; }
    // A file such a writer makes beside it (its name and `suffix`), removed with it.
    void alsoDiscard(const QByteArray &suffix) { companions_.push_back(suffix); }

    struct Result {
        int error = 0;          // 0, or the errno of the step that failed
        const char *step = "";  // "writing to the disk", "writing", "giving the new file its name"
        bool nameTaken = false; // the name was not free (commitToFreeName, commitOverEmpty)
        explicit operator bool() const { return error == 0 && !nameTaken; }
    };
    // Over whatever is under the name.
    Result commit();
    // Only where nothing has the name, never replacing what another program put there meanwhile.
    Result commitToFreeName();
    // Only over the empty regular file `empty` that was looked at, while it is that same file and
    // still empty.
    Result commitOverEmpty(const struct stat &empty);
    void cancel();

    // For tests: called at two moments of every commit, with the new file's descriptor, so a test
    // can make the world change exactly there (a close that fails, a file that gains bytes).
    enum class Moment { Closing, Renaming };
    static void setProbe(std::function<void(Moment, int fd)> probe);

private:
    enum class Over { Anything, Nothing, TheEmptyFile };
    Result finish(Over over, const struct stat *empty);
    bool takeName(Over over, const struct stat *empty, Result &result);
    void releaseLock();

    QString target_;
    QByteArray temporary_;
    std::vector<QByteArray> companions_;
    int fd_ = -1;
    // A second descriptor of the new file, whose lock tells other writers it is no killed one's
    // leftover; held until the file has the name or is removed.
    int lock_ = -1;
};
