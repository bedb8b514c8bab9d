#include "records/search_case.h"

#include "records/stored_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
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

char16_t asciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// A character of the Basic Multilingual Plane and the bytes its UTF-8 sequence takes.
struct Character {
    char16_t code;
    std::size_t bytes;
};

// The character whose two- or three-byte sequence begins at value[i], when the sequence is one
// that QString::fromUtf8 decodes to it; nothing for any other byte.
std::optional<Character> twoOrThreeByteCharacter(std::string_view value, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(value[i]);
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < value.size()) { // 0xC0 and 0xC1 would be overlong
        const auto next = static_cast<unsigned char>(value[i + 1]);
        if (!isContinuation(next))
            return std::nullopt;
        return Character{static_cast<char16_t>(((lead & 0x1Fu) << 6) | (next & 0x3Fu)), 2};
    }
    if (lead >= 0xE0 && lead <= 0xEF && i + 2 < value.size()) {
        const auto second = static_cast<unsigned char>(value[i + 1]);
        const auto third = static_cast<unsigned char>(value[i + 2]);
        const unsigned lowest = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        const unsigned highest = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        if (second < lowest || second > highest || !isContinuation(third))
            return std::nullopt;
        return Character{static_cast<char16_t>(((lead & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (third & 0x3Fu)), 3};
    }
    return std::nullopt;
}

// The upper case of one character, as UTF-16 units; no units when it is longer than three.
struct UpperCase {
    std::array<char16_t, 3> units{};
    std::uint8_t count = 0;
};

constexpr std::size_t kPlaneSize = 0x10000;

// Per character of the Basic Multilingual Plane beyond ASCII (accented Latin letters, Greek,
// Cyrillic, the scripts of Asia), its upper case ("ß" becomes "SS"). Filled once, in a few
// milliseconds, from searchCase itself, so the table cannot differ from the rule.
const std::array<UpperCase, kPlaneSize> &planeUpperCase()
{
    static const auto table = [] {
        auto upper = std::make_unique<std::array<UpperCase, kPlaneSize>>();
        for (std::size_t c = 0x80; c < kPlaneSize; ++c) {
            if (QChar::isSurrogate(static_cast<char32_t>(c)))
                continue; // half of a character beyond the plane, which QString upper-cases whole
            const QString mapped = searchCase(QString(QChar(static_cast<char16_t>(c))));
            UpperCase &entry = (*upper)[c];
            if (mapped.size() > static_cast<qsizetype>(entry.units.size()))
                continue;
            std::copy(mapped.utf16(), mapped.utf16() + mapped.size(), entry.units.begin());
            entry.count = static_cast<std::uint8_t>(mapped.size());
        }
        return upper;
    }();
    return *table;
}

enum class Step { Agrees, Differs, Undecided };

// Compares the upper case of one character of the plane with the keyword's units from k on,
// and moves k past them when they agree. Upper case maps each character on its own, so one
// character that differs decides; Undecided leaves the value to QString.
Step compareCharacter(std::u16string_view keyword, std::size_t &k, char16_t code)
{
    if (code < 0x80) {
        if (k == keyword.size() || keyword[k] != asciiUpper(code))
            return Step::Differs;
        ++k;
        return Step::Agrees;
    }
    const UpperCase &mapped = planeUpperCase()[code];
    if (mapped.count == 0)
        return Step::Undecided;
    if (keyword.substr(k, mapped.count) != std::u16string_view(mapped.units.data(), mapped.count))
        return Step::Differs;
    k += mapped.count;
    return Step::Agrees;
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
    return value.has_value() && matchesText(*value);
}

bool SearchKeyword::matchesText(QStringView value) const
{
    std::size_t k = 0; // the value's units so far upper-case to the keyword's first k units
    for (const char16_t code : std::u16string_view(value.utf16(), static_cast<std::size_t>(value.size()))) {
        switch (compareCharacter(keyword(), k, code)) {
        case Step::Agrees:
            break;
        case Step::Differs:
            return false;
        case Step::Undecided:
            return searchCase(value.toString()) == upper_;
        }
    }
    return k == keyword().size();
}

bool SearchKeyword::matchesUtf8(std::string_view value) const
{
    const std::optional<std::size_t> agreeing = agreeingAsciiWords(value, asciiStart_);
    if (!agreeing)
        return false;
    std::size_t k = *agreeing; // the value's bytes before i upper-case to the keyword's first k units
    for (std::size_t i = *agreeing; i < value.size();) {
        char16_t code = 0;
        std::size_t bytes = 1;
        if (static_cast<unsigned char>(value[i]) < 0x80) {
            code = static_cast<unsigned char>(value[i]);
        } else {
            // Four-byte sequences and invalid bytes are left to QString, which decodes the whole
            // value.
            const std::optional<Character> character = twoOrThreeByteCharacter(value, i);
            if (!character)
                return matchesDecoded(value);
            code = character->code;
            bytes = character->bytes;
        }
        switch (compareCharacter(keyword(), k, code)) {
        case Step::Agrees:
            break;
        case Step::Differs:
            return false;
        case Step::Undecided:
            return matchesDecoded(value);
        }
        i += bytes;
    }
    return k == keyword().size();
}

bool SearchKeyword::matchesDecoded(std::string_view value) const
{
    return searchCase(textOfUtf8(value.data(), static_cast<qsizetype>(value.size()))) == upper_;
}

std::u16string_view SearchKeyword::keyword() const
{
    return {QStringView(upper_).utf16(), static_cast<std::size_t>(upper_.size())};
}
