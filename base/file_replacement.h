// Writing a small file whole, so that it holds either all of the new bytes or what it held
// before: the bytes go to a new file beside it, every write and the flush to disk checked, and
// only a complete file takes the name. Where the folder takes no new file but the file itself is
// writable, the file is overwritten in place, with its room reserved first so that a full disk
// stops the write before anything changes.
//
// Only a regular file is replaced: a symbolic link (wherever it points), a FIFO, a device or a
// folder under the name is left as it is, and nothing is written through it.
//
// Every reason given names the system's own (strerror), never an unknown error.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Why the file could not be written, in plain words ("it is a symbolic link"), or nothing when
// it holds `bytes` now.
[[nodiscard]] std::optional<QString> replaceRegularFile(const QString &path, const QByteArray &bytes);

// Writes all of `bytes` to the stream `fd` (a pipe, a device, standard output), in as many
// calls as it takes: 0, or the errno of the failure (ENOSPC, EFBIG, EPIPE...).
[[nodiscard]] int writeStream(int fd, const QByteArray &bytes);

// A new file beside `path` (same folder, a hidden name nobody uses), with the mode (less the
// umask) that any new file gets: its descriptor, its name in `name`; -1 and errno when none could
// be made.
int makeFileBeside(const QString &path, QByteArray &name);

// The system's words for `error`.
QString systemReason(int error);
