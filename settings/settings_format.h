// The bytes of the settings file and the print font settings they hold. Three lines, each
// ended by CR LF: the font name in double quotes, #TRUE# or #FALSE#, and the size with at most
// seven significant digits and a full stop, whatever the locale. Text is in the system's
// encoding. The reader is more tolerant than the writer (LF or CR line ends, surrounding spaces,
// True/False or a number for the italic flag, a size in exponent form), and every file the
// writer writes reads back to the same three settings.
#pragma once

#include "printing/print_font.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The size as the file writes it: "12", "10.5", "1.234568E+20".
QByteArray formatSize(float size);
// A number as the reader takes it ("10.5", "+12", "1.05E+01"); nothing when it is none or is
// beyond single precision.
std::optional<float> parseNumber(const QString &text);
// The whole file.
QByteArray formatSettings(const PrintFont &font);

// What a file gave. The settings are converted in file order; a line that does not convert stops
// there, so those before it are set and the rest stay unset. A file whose three lines cannot all be
// read sets nothing.
struct ParsedSettings {
    std::optional<QString> name;
    std::optional<bool> italic;
    std::optional<float> size;
    // Why not all three were set, naming the line ("line 2 holds ..."); empty when they were.
    QString problem;
};

// `complete` is false when `bytes` is only the start of a longer file.
ParsedSettings parseSettings(const QByteArray &bytes, bool complete = true);
