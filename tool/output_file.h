// Where the tool writes what it exports. A regular file is written whole through a temporary name
// beside it (base/file_replacement.h), through a symbolic link to the file it names, and is left
// as it was on any failure; a FIFO or a character device is written as a stream, never replaced;
// the book being read is never written over, whatever path or link names it.
#pragma once

#include "base/file_replacement.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

// A file as the system knows it, whatever its name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

// The file `path` names, links followed; nothing when it names none.
std::optional<FileIdentity> identityOf(const QString &path);
// The file open on descriptor `fd`.
std::optional<FileIdentity> identityOfDescriptor(int fd);

// Throws Failure when `path` names the file `book` (the book being read), so that nothing is
// written over it.
void refuseWritingOverBook(const QString &path, const std::optional<FileIdentity> &book);

// Writes to `path`, as the comment above says, the bytes `make` hands to the writer it is given,
// in order: a regular file takes them as they come, so a big export is never held whole.
// Throws Failure naming the file and the system's reason; what `make` throws passes on, the
// file left as it was.
void writeOutputFile(const QString &path, const std::optional<FileIdentity> &book,
                     const std::function<void(const ByteWriter &)> &make);
