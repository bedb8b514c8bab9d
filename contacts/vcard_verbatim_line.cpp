#include "contacts/vcard_verbatim_line.h"

#include "contacts/charset_text.h"

#include <array>
#include <initializer_list>

namespace {

// What each byte may be in the line, found by one look into a table: the lines of every card
// an import keeps pass through here.
enum ByteClass : unsigned char {
    kNameByte = 1, // a letter, a digit or "-"
    kSafeByte = 2, // may stand in an unquoted parameter value
    kControl = 4,  // a control character other than tab
    kHighByte = 8, // part of a character beyond ASCII
};

constexpr std::array<unsigned char, 256> byteClasses()
{
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool name = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        const bool control = (c < 0x20 && c != '\t') || c == 0x7F;
        const bool safe = !control && c != '"' && c != ';' && c != ':' && c != ',';
        classes[static_cast<std::size_t>(c)] = static_cast<unsigned char>(
            (name ? kNameByte : 0) | (safe ? kSafeByte : 0) | (control ? kControl : 0) | (c >= 0x80 ? kHighByte : 0));
    }
    return classes;
}

constexpr std::array<unsigned char, 256> kByteClasses = byteClasses();

unsigned char classOf(char c)
{
    return kByteClasses[static_cast<unsigned char>(c)];
}

// The end of the run of bytes of class `wanted` that starts at `i`.
qsizetype runEnd(QByteArrayView line, qsizetype i, unsigned char wanted)
{
    while (i < line.size() && (classOf(line[i]) & wanted) != 0)
        ++i;
    return i;
}

// True when `name` (letters, digits and "-") is one of `names` (upper case), in any letter case;
// compared here a byte at a time, which for names this short beats a call into the library.
bool isOneOf(QByteArrayView name, std::initializer_list<QByteArrayView> names)
{
    for (const QByteArrayView other : names) {
        if (name.size() != other.size())
            continue;
        qsizetype i = 0;
        while (i < name.size() && (name[i] & ~0x20) == other[i])
            ++i;
        if (i == name.size())
            return true;
    }
    return false;
}

} // namespace

std::optional<QByteArrayView> verbatimLineName(QByteArrayView line, VcardVersion version)
{
    if (version == VcardVersion::V21)
        return std::nullopt; // 2.1 escapes otherwise, and its bare parameters are written with names
    qsizetype i = runEnd(line, 0, kNameByte);
    qsizetype nameStart = 0;
    if (i > 0 && i < line.size() && line[i] == '.') {
        nameStart = i + 1;
        i = runEnd(line, nameStart, kNameByte);
    }
    const QByteArrayView name = line.sliced(nameStart, i - nameStart);
    if (name.isEmpty() || isOneOf(name, {"FN", "N", "ADR", "VERSION", "BEGIN", "END"}))
        return std::nullopt;
    while (i < line.size() && line[i] == ';') {
        const qsizetype paramStart = i + 1;
        i = runEnd(line, paramStart, kNameByte);
        const QByteArrayView param = line.sliced(paramStart, i - paramStart);
        // A bare parameter is written back with a name, a quoted value maybe without its quotes.
        if (param.isEmpty() || i == line.size() || line[i] != '=' || isOneOf(param, {"CHARSET", "ENCODING"}))
            return std::nullopt;
        const bool type = version == VcardVersion::V30 && isOneOf(param, {"TYPE"});
        do {
            const qsizetype valueStart = i + 1;
            i = runEnd(line, valueStart, kSafeByte);
            if (type && isOneOf(line.sliced(valueStart, i - valueStart), {"PREF"}))
                return std::nullopt;
        } while (i < line.size() && line[i] == ',');
    }
    if (i == line.size() || line[i] != ':')
        return std::nullopt;
    // The value is kept as written when it is valid UTF-8 (the parameters' values too) and holds
    // no control character, which the grammar keeps out of everything before it.
    bool high = false;
    for (const char byte : line) {
        const unsigned char c = classOf(byte);
        if ((c & kControl) != 0)
            return std::nullopt;
        high |= (c & kHighByte) != 0;
    }
    if (high && !isValidUtf8(line))
        return std::nullopt;
    return name;
}
