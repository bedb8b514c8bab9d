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

#include <functional>
#include <optional>

// Why the file could not be written, in plain words ("it is a symbolic link"), or nothing when
// it holds `bytes` now.
[[nodiscard]] std::optional<QString> replaceRegularFile(const QString &path, const QByteArray &bytes);

// The same for bytes made while they are written, so that they are never held whole: `make`
// hands them, in order, to the writer it is given. A failed write stops the writing (the rest
// is taken and dropped) and is the reason given; when `make` throws, the new file is removed
// and the old one left as it was. Where the folder takes no new file they are gathered first.
using ByteWriter = std::function<void(const QByteArray &bytes)>;
[[nodiscard]] std::optional<QString> replaceRegularFileAsMade(const QString &path,
                                                              const std::function<void(const ByteWriter &)> &make);

// Writes all of `bytes` to the stream `fd` (a pipe, a device, standard output), in as many
// calls as it takes: 0, or the errno of the failure (ENOSPC, EFBIG, EPIPE...).
[[nodiscard]] int writeStream(int fd, const QByteArray &bytes);

// A new file beside `path` (same folder, a hidden name nobody uses), with the mode (less the
// umask) that any new file gets: its descriptor, its name in `name`; -1 and errno when none could
// be made. The temporaries a killed writer left beside `path` are removed first; the new one is
// held and listed as base/beside_temporaries.h says, until releaseTemporary(name).
int makeFileBeside(const QString &path, QByteArray &name);

// The system's words for `error`.
QString systemReason(int error);
