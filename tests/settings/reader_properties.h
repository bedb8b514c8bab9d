// What must hold for the settings reader on any input whatsoever, shared by the bounded random
// test and the libFuzzer target.
#pragma once

#include "settings/settings_format.h"

#include <QByteArray>

#include <optional>
#include <string>

// The first property that `bytes` breaks, or nothing: the reader sets all three settings exactly
// when it reports no problem, sets them in file order, sets only usable sizes, and what it
// accepts writes and reads back unchanged. Reading only the start of a file never crashes either.
inline std::optional<std::string> readerViolation(const QByteArray &bytes)
{
    (void)parseSettings(bytes, false);
    const ParsedSettings read = parseSettings(bytes);
    const bool all = read.name && read.italic && read.size;
    if (read.problem.isEmpty() != all)
        return "a problem reported together with all three settings, or none without one";
    if ((read.italic && !read.name) || (read.size && !read.italic))
        return "a setting set without the ones before it";
    if (!all)
        return std::nullopt;
    if (!isUsableFontSize(*read.size))
        return "an unusable size accepted";
    const QByteArray written = formatSettings({*read.name, *read.italic, *read.size});
    const ParsedSettings again = parseSettings(written);
    if (!again.problem.isEmpty() || again.name != read.name || again.italic != read.italic || again.size != read.size)
        return "what was accepted does not read back after writing: " + written.toHex().toStdString();
    if (formatSettings({*again.name, *again.italic, *again.size}) != written)
        return "writing again gives other bytes";
    return std::nullopt;
}
