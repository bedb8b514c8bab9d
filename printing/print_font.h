// The print font settings as they pass between the font dialog, the printer and the settings
// file: a face name, an italic flag and a size in points that may carry a fraction.
#pragma once

#include <QString>

#include <charconv>
#include <cmath>

struct PrintFont {
    QString name;
    bool italic = false;
    float size = 8.0f;
};

// Sizes a font can take on every printer. Below one point a glyph shrinks to nothing at ordinary
// printer resolutions; above 500 points Qt's font metrics overflow at 2400 dots per inch (a glyph
// that tall is more than a page anyway).
inline constexpr float kSmallestFontSize = 1.0f;
inline constexpr float kLargestFontSize = 500.0f;

inline bool isUsableFontSize(float size)
{
    return std::isfinite(size) && size >= kSmallestFontSize && size <= kLargestFontSize;
}

// The settings file keeps seven significant digits; a size rounded so keeps exactly its value
// across a restart.
inline float roundedToSevenDigits(float size)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, size, std::chars_format::general, 7);
    float rounded = size;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}
