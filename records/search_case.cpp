#include "records/search_case.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = kEveryByte * 0x80;
constexpr std::size_t kWord = sizeof(std::uint64_t);

std::uint64_t load8(const char *bytes)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, kWord);
    return word;
}

// The upper case of eight ASCII bytes at once: each byte from 'a' to 'z' loses its 0x20 bit.
// No byte below 0x80 carries into its neighbour here.
std::uint64_t asciiUpper8(std::uint64_t word)
{
    const std::uint64_t fromA = word + kEveryByte * (0x80 - 'a');     // high bit where byte >= 'a'
    const std::uint64_t pastZ = word + kEveryByte * (0x80 - 'z' - 1); // high bit where byte > 'z'
    const std::uint64_t lower = fromA & ~pastZ & kHighBits;
    return word - (lower >> 2);
}

// Compares the value with the keyword's ASCII beginning eight bytes at a time, while both are
// ASCII: how many bytes agree (each one upper-cased keyword unit), or nullopt when a byte
// differs, which decides.
std::optional<std::size_t> agreeingAsciiWords(std::string_view value, std::string_view asciiKeyword)
{
    std::size_t done = 0;
    const std::size_t span = std::min(value.size(), asciiKeyword.size());
    while (span >= kWord && done < span) {
        const std::size_t at = std::min(done, span - kWord); // the last word overlaps bytes that agree
        const std::uint64_t word = load8(value.data() + at);
        if ((word & kHighBits) != 0)
            break;
        if (asciiUpper8(word) != load8(asciiKeyword.data() + at))
            return std::nullopt;
        done = at + kWord;
    }
    return done;
}

char16_t asciiUpper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - ('a' - 'A')) : c;
}

constexpr unsigned char kFirstTwoByteLead = 0xC2; // 0xC0 and 0xC1 would be overlong forms
constexpr unsigned char kLastTwoByteLead = 0xDF;
constexpr std::size_t kTwoByteEnd = 0x800;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The upper case of one character, as UTF-16 units; no units when it is longer than three.
struct UpperCase {
    std::array<char16_t, 3> units{};
    std::uint8_t count = 0;
};

// Per character of the two-byte range of UTF-8 (U+0080 to U+07FF: the accented Latin letters,
// Greek, Cyrillic and more), its upper case ("ß" becomes "SS"). Filled from searchCase itself,
// so the table cannot differ from the rule.
const std::array<UpperCase, kTwoByteEnd> &twoByteUpperCase()
{
    static const std::array<UpperCase, kTwoByteEnd> table = [] {
        std::array<UpperCase, kTwoByteEnd> upper{};
        for (std::size_t c = 0x80; c < kTwoByteEnd; ++c) {
            const QString mapped = searchCase(QString(QChar(static_cast<char16_t>(c))));
            if (mapped.size() > static_cast<qsizetype>(upper[c].units.size()))
                continue;
            std::copy(mapped.utf16(), mapped.utf16() + mapped.size(), upper[c].units.begin());
            upper[c].count = static_cast<std::uint8_t>(mapped.size());
        }
        return upper;
    }();
    return table;
}

} // namespace

QString searchCase(const QString &text)
{
    return text.toUpper();
}

SearchKeyword::SearchKeyword(const QString &keyword)
    : upper_(searchCase(keyword))
{
    const auto nonAscii = std::find_if(upper_.begin(), upper_.end(), [](QChar c) { return c.unicode() >= 0x80; });
    asciiStart_ = QStringView(upper_.begin(), nonAscii).toLatin1().toStdString();
}

bool SearchKeyword::matches(const FieldValue &value) const
{
    return value.has_value() && searchCase(*value) == upper_;
}

bool SearchKeyword::matchesUtf8(std::string_view value) const
{
    const std::optional<std::size_t> agreeing = agreeingAsciiWords(value, asciiStart_);
    if (!agreeing)
        return false;

    const auto &twoByte = twoByteUpperCase();
    const std::u16string_view keyword(QStringView(upper_).utf16(), static_cast<std::size_t>(upper_.size()));
    std::size_t k = *agreeing; // the value's bytes before i upper-case to the keyword's first k units
    for (std::size_t i = *agreeing; i < value.size();) {
        // Upper case maps each character on its own, so one character that differs decides.
        const auto lead = static_cast<unsigned char>(value[i]);
        if (lead < 0x80) {
            if (k == keyword.size() || keyword[k] != asciiUpper(lead))
                return false;
            ++k;
            ++i;
            continue;
        }
        // Longer sequences and invalid bytes are left to QString, which decodes and upper-cases.
        if (lead < kFirstTwoByteLead || lead > kLastTwoByteLead || i + 1 == value.size()
            || !isContinuation(static_cast<unsigned char>(value[i + 1])))
            return matchesDecoded(value);
        const UpperCase &mapped = twoByte[((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(value[i + 1]) & 0x3Fu)];
        if (mapped.count == 0)
            return matchesDecoded(value);
        if (keyword.substr(k, mapped.count) != std::u16string_view(mapped.units.data(), mapped.count))
            return false;
        k += mapped.count;
        i += 2;
    }
    return k == keyword.size();
}

bool SearchKeyword::matchesDecoded(std::string_view value) const
{
    return searchCase(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()))) == upper_;
}
