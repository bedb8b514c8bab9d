// Reading and writing "Database.ini" in the working directory. A missing file is the first run
// and no problem; any other file that cannot be used in full gives one message naming the file
// and the line. Writing replaces a regular file as a whole (settings/file_replacement.h), so a
// crash or a full disk while writing leaves the old file as it was; any other kind of file under
// the name is left alone, and the message says that the print font was not saved.
#pragma once

#include "printing/print_font.h"
#include "settings/settings_format.h"

#include <QString>

#include <optional>

inline const QString kSettingsFileName = QStringLiteral("Database.ini");

struct SettingsRead {
    ParsedSettings values;
    // The message for the user when the file was there but not used in full.
    std::optional<QString> problem;
};

SettingsRead readSettingsFile(const QString &path = kSettingsFileName);

// The message when the file could not be written, or nothing when it was.
[[nodiscard]] std::optional<QString> writeSettingsFile(const PrintFont &font, const QString &path = kSettingsFileName);
