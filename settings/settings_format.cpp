/*
 * Turns the three lines of the settings file into print font settings and back, on bytes alone,
 * without touching a file. Reading goes in stages: splitLines cuts the bytes, readField turns a
 * line into a text, a boolean or a number, and parseSettings checks that each kind fits its place.
 * A stage that fails hands back a message naming the line instead of throwing. Writing goes
 * through formatSettings, whose size text comes from formatSize; the messages about a bad size use
 * formatSize too, so limits are shown as the file would write them.
 */
#include "settings/settings_format.h"

#include <QStringDecoder>

#include <charconv>
#include <variant>
#include <vector>

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// One field as it is written on its line: a text, a boolean or a number.
struct Number {
    float value = 0;
    // The value stays 0 when this is set, so code that tests the value must look here first.
    bool outOfRange = false; // beyond what single precision holds (the text is not zero)
};
using Field = std::variant<QString, bool, Number>;

QString lineName(int line)
{
    return QStringLiteral("line %1").arg(line);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number, optionally signed, with an optional fraction and exponent: "12", "-0.5",
// "1.05E+01". No hexadecimal, no "inf" or "nan".
bool isDecimalNumber(QByteArrayView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i]))
            ++i, ++digits;
    }
    // Digits on either side of the point count together, so "5." and ".5" pass while "-" and "."
    // do not.
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < n && isDigit(text[i]))
            ++i, ++exponentDigits;
        // An exponent sign without digits is refused: "1.05E+" is no number.
        if (exponentDigits == 0)
            return false;
    }
    return i == n;
}

std::optional<Number> readNumber(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    // toLatin1 may drop a character it cannot hold or put "?" for it. The size comparison catches
    // the first case and isDecimalNumber the second.
    if (text.size() != latin.size() || !isDecimalNumber(latin))
        return std::nullopt;
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    // std::from_chars takes a leading minus but no plus, so for "+12" it is given "12".
    if (*begin == '+')
        ++begin;
    Number number;
    const auto [ptr, error] = std::from_chars(begin, end, number.value, std::chars_format::general);
    // Too large and too small both end here: "1E+60" and "1E-60" are still numbers, and the caller
    // decides what that means for its line.
    if (error == std::errc::result_out_of_range)
        number.outOfRange = true;
    else if (error != std::errc() || ptr != end)
        return std::nullopt;
    return number;
}

struct FieldOrProblem {
    std::optional<Field> field;
    QString problem;
};

// Gives either a field or a problem, and does not judge whether that kind of field belongs on this
// line; parseSettings does that.
FieldOrProblem readField(QByteArrayView bytes, int line)
{
    QStringDecoder decoder(QStringDecoder::System);
    // The decoding happens in the conversion to QString, so hasError can be asked only after it.
    const QString decoded = decoder(bytes);
    if (decoder.hasError())
        return {std::nullopt, QStringLiteral("%1 is not text in the system's encoding").arg(lineName(line))};
    const QString text = decoded.trimmed();
    if (text.isEmpty())
        return {std::nullopt, QStringLiteral("%1 is empty").arg(lineName(line))};
    if (text.startsWith(QLatin1Char('"'))) {
        // The text runs to the last quote, so a name holding a quote of its own reads back whole.
        const qsizetype close = text.lastIndexOf(QLatin1Char('"'));
        // The last quote is also the opening one, as in "Arial without its end.
        if (close == 0)
            return {std::nullopt, QStringLiteral("%1 has no closing double quote").arg(lineName(line))};
        if (close != text.size() - 1)
            return {std::nullopt,
                    QStringLiteral("%1 holds something after the closing double quote").arg(lineName(line))};
        // For "Arial" in quotes the closing quote is at index 6, so five characters from index 1
        // are taken. Two quotes with nothing between them give an empty text, which counts as a
        // field.
        return {Field(text.mid(1, close - 1)), {}};
    }
    for (const auto &[spelling, value] :
         {std::pair{"#TRUE#", true}, std::pair{"#FALSE#", false}, std::pair{"True", true}, std::pair{"False", false}}) {
        if (text.compare(QLatin1String(spelling), Qt::CaseInsensitive) == 0)
            return {Field(value), {}};
    }
    if (const std::optional<Number> number = readNumber(text))
        return {Field(*number), {}};
    return {std::nullopt,
            QStringLiteral("%1 holds neither a text in double quotes, nor #TRUE# or #FALSE#, nor a number")
                .arg(lineName(line))};
}

// The first three lines; a line ends at CR LF, LF or CR. The third may end at the end of the file.
struct Lines {
    // Views into the bytes given to splitLines, which must outlive them.
    std::vector<QByteArrayView> lines;
    bool lastEnded = true; // the last line found has its line end
};

Lines splitLines(QByteArrayView bytes)
{
    Lines result;
    qsizetype start = 0;
    // A line end that closes the bytes starts no further line: "A" with CR LF is one line, not
    // two. A blank line in between does count, and readField then reports it as empty.
    while (result.lines.size() < 3 && start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        result.lines.push_back(bytes.sliced(start, end - start));
        result.lastEnded = end < bytes.size();
        // CR LF is stepped over as one line end; otherwise the LF would make an empty line of its
        // own and shift the lines after it.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return result;
}

} // namespace

std::optional<float> parseNumber(const QString &text)
{
    // Unlike parseSettings, which can use an out-of-range number as a flag, this takes it as no
    // number.
    const std::optional<Number> number = readNumber(text.trimmed());
    if (!number || number->outOfRange)
        return std::nullopt;
    return number->value;
}

QByteArray formatSize(float size)
{
    char text[32];
    // std::to_chars ignores the locale, so the decimal sign is a full stop. Seven significant
    // digits turn 12345678 into 1.234568e+07, while 10.5 stays as it is; 32 characters are ample
    // for either form.
    const auto written = std::to_chars(text, text + sizeof text, size, std::chars_format::general, 7);
    QByteArray formatted(text, written.ptr - text);
    // The exponent as the platform's write statement gives it: 1.5E+20.
    formatted.replace('e', 'E');
    return formatted;
}

QByteArray formatSettings(const PrintFont &font)
{
    QByteArray bytes;
    // The local 8-bit encoding matches the system decoder in readField. Quotes inside the name are
    // not escaped, which works because the reader looks for the last quote on the line.
    bytes += '"' + font.name.toLocal8Bit() + '"' + kLineEnd;
    bytes += (font.italic ? QByteArrayLiteral("#TRUE#") : QByteArrayLiteral("#FALSE#")) + kLineEnd;
    bytes += formatSize(font.size) + kLineEnd;
    return bytes;
}

ParsedSettings parseSettings(const QByteArray &bytes, bool complete)
{
    ParsedSettings parsed;
    QByteArrayView view(bytes);
    if (view.startsWith(kUtf8Bom))
        view = view.sliced(kUtf8Bom.size());

    // All three fields are read before any setting is set.
    const Lines lines = splitLines(view);
    // With only the start of a file at hand, a third line without its end may have been cut in the
    // middle, for example "10.5" down to "1", so it is refused rather than read.
    if (!complete && (lines.lines.size() < 3 || !lines.lastEnded)) {
        const std::size_t tooLong = lines.lastEnded ? lines.lines.size() + 1 : lines.lines.size();
        parsed.problem = QStringLiteral("%1 is too long").arg(lineName(static_cast<int>(tooLong)));
        return parsed;
    }
    if (lines.lines.size() < 3) {
        parsed.problem = lines.lines.empty() ? QStringLiteral("the file is empty; it should hold three lines")
                                             : QStringLiteral("the file ends after %1; it should hold three lines")
                                                   .arg(lineName(static_cast<int>(lines.lines.size())));
        return parsed;
    }
    std::vector<Field> fields;
    for (int line = 1; line <= 3; ++line) {
        FieldOrProblem read = readField(lines.lines[static_cast<std::size_t>(line - 1)], line);
        if (!read.field) {
            parsed.problem = read.problem;
            return parsed;
        }
        fields.push_back(std::move(*read.field));
    }

    // Then converted and set in order: name, italic flag, size.
    const QString *name = std::get_if<QString>(&fields[0]);
    if (!name) {
        parsed.problem = QStringLiteral("line 1 holds no font name in double quotes");
        return parsed;
    }
    parsed.name = *name;

    if (const bool *flag = std::get_if<bool>(&fields[1])) {
        parsed.italic = *flag;
    } else if (const Number *number = std::get_if<Number>(&fields[1])) {
        // A number counts as true unless it is 0.
        parsed.italic = number->outOfRange || number->value != 0;
    } else {
        parsed.problem = QStringLiteral("line 2 holds neither #TRUE# nor #FALSE#");
        return parsed;
    }

    const Number *size = std::get_if<Number>(&fields[2]);
    if (!size) {
        parsed.problem = QStringLiteral("line 3 holds no font size");
        return parsed;
    }
    if (size->outOfRange || !isUsableFontSize(size->value)) {
        // The message shows the number as the file spells it, since one out of range has no value
        // to format.
        const QString given = QString::fromUtf8(lines.lines[2]).trimmed();
        parsed.problem = QStringLiteral("line 3 holds the size %1, but a font size must be from %2 to %3 points")
                             .arg(given, QString::fromLatin1(formatSize(kSmallestFontSize)),
                                  QString::fromLatin1(formatSize(kLargestFontSize)));
        return parsed;
    }
    // Kept as the file would write it again.
    parsed.size = roundedToSevenDigits(size->value);
    return parsed;
}
