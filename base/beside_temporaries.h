// The hidden temporary files written beside a target (".NAME.XXXX", see makeFileBeside) until
// they take its name. The process writing one holds an advisory lock (flock) on it for as long as
// it stands under that name, so any other process can tell a temporary still being written from
// one a killed writer left behind: only an unlocked one of our own names for that target is
// stale, and the next write to the same place removes it. A process that asked for it also
// removes the temporaries it is writing when SIGTERM, SIGINT or SIGHUP ends it.
//
// The lock is an flock lock, which on a local file system never meets the record locks SQLite
// takes on the same file.
#pragma once

#include <QByteArray>
#include <QString>

#include <csignal>

// SIGTERM, SIGINT and SIGHUP held back while it lives (in this thread), so that a temporary is
// made and listed with no signal falling between the two.
class EndingSignalsHeldBack {
public:
    EndingSignalsHeldBack();
    ~EndingSignalsHeldBack();
    EndingSignalsHeldBack(const EndingSignalsHeldBack &) = delete;
    EndingSignalsHeldBack &operator=(const EndingSignalsHeldBack &) = delete;

private:
    sigset_t before_{};
};

// Takes the lock on the new temporary `name`, open on `fd`, and lists it for removal at a
// signal. False when it cannot be held (a sweeping process took it first, or removed it): the
// caller then makes another one.
bool holdTemporary(int fd, const QByteArray &name);

// `name` is no temporary of ours any more (it took the target's name, or was removed): it is no
// longer removed at a signal. Its lock goes with the last descriptor open on it.
void releaseTemporary(const QByteArray &name);

// Removes the temporaries beside `path` that a killed writer left: files of our own naming
// pattern for that very target, owned by this user, that no process holds (and the journal a
// database engine keeps beside such a file). Anything else is left as it is.
void removeStaleTemporaries(const QString &path);

// From now on SIGTERM, SIGINT and SIGHUP remove the temporaries this process is writing, then
// end it as the signal would have.
void removeTemporariesAtSignals();
