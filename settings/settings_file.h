// Reading and writing "Database.ini" in the working directory. A missing file is the first run
// and no problem; any other file that cannot be used in full gives one message naming the file
// and the line. Writing replaces the file as a whole through QSaveFile, so a crash or a full disk
// while writing leaves the old file as it was.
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
