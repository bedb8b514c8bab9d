#include "records/search_case.h"

#include "records/ascii_words.h"
#include "records/stored_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using ascii_words::asciiUpper8;
using ascii_words::kHighBits;
using ascii_words::kWord;
using ascii_words::load8;

// Moves i and k over the value's bytes that agree with the keyword's eight at a time, while the
// value is ASCII there; false when eight such bytes differ, which decides. ASCII upper-cases to
// ASCII, so eight ASCII bytes agree only with the same eight ASCII bytes of the keyword.
bool asciiWordsAgree(std::string_view value, std::size_t &i, std::string_view keyword, std::size_t &k)
{
    while (i + kWord <= value.size() && k + kWord <= keyword.size()) {
        const std::uint64_t word = load8(value.data() + i);
        if ((word & kHighBits) != 0)
            return true;
        if (asciiUpper8(word) != load8(keyword.data() + k))
            return false;
        i += kWord;
        k += kWord;
    }
    // The last few bytes: one more word, overlapping bytes before them, which agree already and
    // lie at the same distance in both unless a character beyond ASCII lies among them, which
    // leaves the rest to the comparison character by character.
    const std::size_t left = std::min(value.size() - i, keyword.size() - k);
    if (left == 0 || left >= kWord || i < kWord - left || k < kWord - left)
        return true;
    const std::size_t back = kWord - left;
    const std::uint64_t word = load8(value.data() + i - back);
    if ((word & kHighBits) != 0)
        return true;
    if (asciiUpper8(word) != load8(keyword.data() + k - back))
        return false;
    i += left;
    k += left;
    return true;
}

enum class AsciiAnswer { Equal, Differs, NotAscii };

bool hasHighByte(std::string_view value)
{
    std::size_t i = 0;
    for (; i + kWord <= value.size(); i += kWord) {
        if ((load8(value.data() + i) & kHighBits) != 0)
            return true;
    }
    for (; i < value.size(); ++i) {
        if (static_cast<unsigned char>(value[i]) >= 0x80)
            return true;
    }
    return false;
}

// The value against an ASCII keyword, as long as the value is ASCII: each of its characters
// upper-cases to one byte, so it matches only at the keyword's length, byte by byte folded.
// NotAscii leaves the value to the comparison character by character.
AsciiAnswer compareAscii(std::string_view value, std::string_view keyword)
{
    const std::size_t n = keyword.size();
    if (value.size() != n)
        return hasHighByte(value) ? AsciiAnswer::NotAscii : AsciiAnswer::Differs;
    if (n < kWord) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto byte = static_cast<unsigned char>(value[i]);
            if (byte >= 0x80)
                return AsciiAnswer::NotAscii;
            const char upper = (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - ('a' - 'A')) : value[i];
            if (upper != keyword[i])
                return AsciiAnswer::Differs;
        }
        return AsciiAnswer::Equal;
    }
    // Eight bytes at a time, the last eight overlapping the word before them; a word that is
    // all ASCII and differs decides, as every byte before it is ASCII too.
    for (std::size_t i = 0;; i += kWord) {
        const std::size_t at = std::min(i, n - kWord);
        const std::uint64_t word = load8(value.data() + at);
        if ((word & kHighBits) != 0)
            return AsciiAnswer::NotAscii;
        if (asciiUpper8(word) != load8(keyword.data() + at))
            return AsciiAnswer::Differs;
        if (at == n - kWord)
            return AsciiAnswer::Equal;
    }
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

// Appends the UTF-8 of the text; a half of a surrogate pair on its own takes the three bytes its
// code would, which no valid UTF-8 holds, so it agrees with no stored character.
void appendUtf8(std::string &out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
}

// The upper case of one character as UTF-8 bytes (at most three characters of three bytes each
// fit); no bytes when it is longer, which leaves the value to QString.
struct UpperCase {
    std::array<char, 9> bytes{};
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
            std::string bytes;
            appendUtf8(bytes, searchCase(QString(QChar(static_cast<char16_t>(c)))));
            UpperCase &entry = (*upper)[c];
            if (bytes.size() > entry.bytes.size())
                continue;
            std::copy(bytes.begin(), bytes.end(), entry.bytes.begin());
            entry.count = static_cast<std::uint8_t>(bytes.size());
        }
        return upper;
    }();
    return *table;
}

// The fewest bytes a character beyond ASCII takes for each byte of its upper case, when that is
// all ASCII (the dotless i, the long s, the sharp s, ligatures); 1 when none takes fewer, as
// every such character of the plane does today.
double fewestBytesPerAsciiUpperByte()
{
    static const double fewest = [] {
        double ratio = 1.0;
        const auto &table = planeUpperCase();
        for (std::size_t c = 0x80; c < kPlaneSize; ++c) {
            const UpperCase &upper = table[c];
            if (upper.count == 0 || std::any_of(upper.bytes.begin(), upper.bytes.begin() + upper.count, [](char byte) {
                    return static_cast<unsigned char>(byte) >= 0x80;
                }))
                continue;
            const double bytes = c < 0x800 ? 2.0 : 3.0;
            ratio = std::min(ratio, bytes / upper.count);
        }
        return ratio;
    }();
    return fewest;
}

enum class Step { Agrees, Differs, Undecided };

// Compares the upper case of one character of the plane with the keyword's UTF-8 from k on, and
// moves k past it when they agree. Upper case maps each character on its own, so one character
// that differs decides; Undecided (half of a surrogate pair, or an upper case the table does
// not hold) leaves the value to QString.
Step compareCharacter(std::string_view keyword, std::size_t &k, char16_t code)
{
    if (code < 0x80) {
        if (k == keyword.size() || keyword[k] != static_cast<char>(asciiUpper(code)))
            return Step::Differs;
        ++k;
        return Step::Agrees;
    }
    const UpperCase &mapped = planeUpperCase()[code];
    if (mapped.count == 0)
        return Step::Undecided;
    if (keyword.substr(k, mapped.count) != std::string_view(mapped.bytes.data(), mapped.count))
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
    appendUtf8(upperUtf8_, upper_);
    upperIsAscii_ = !hasHighByte(upperUtf8_);
}

std::size_t SearchKeyword::shortestMatchingUtf8() const
{
    if (!upperIsAscii_)
        return 0;
    return static_cast<std::size_t>(static_cast<double>(upperUtf8_.size()) * fewestBytesPerAsciiUpperByte());
}

bool SearchKeyword::matches(const FieldValue &value) const
{
    return value.has_value() && matchesText(*value);
}

bool SearchKeyword::matchesText(QStringView value) const
{
    std::size_t k = 0; // the value's units so far upper-case to the keyword's first k bytes
    for (const char16_t code : std::u16string_view(value.utf16(), static_cast<std::size_t>(value.size()))) {
        switch (compareCharacter(upperUtf8_, k, code)) {
        case Step::Agrees:
            break;
        case Step::Differs:
            return false;
        case Step::Undecided:
            return searchCase(value.toString()) == upper_;
        }
    }
    return k == upperUtf8_.size();
}

bool SearchKeyword::matchesUtf8(std::string_view value) const
{
    if (const std::optional<bool> quick = quickAnswer(value))
        return *quick;
    if (upperIsAscii_) {
        switch (compareAscii(value, upperUtf8_)) {
        case AsciiAnswer::Equal:
            return true;
        case AsciiAnswer::Differs:
            return false;
        case AsciiAnswer::NotAscii:
            break;
        }
    }
    return matchesCharacterwise(value);
}

bool SearchKeyword::matchesCharacterwise(std::string_view value) const
{
    const std::string_view keyword = upperUtf8_;
    std::size_t k = 0; // the value's bytes before i upper-case to the keyword's bytes before k
    for (std::size_t i = 0; i < value.size();) {
        if (!asciiWordsAgree(value, i, keyword, k))
            return false;
        if (i == value.size())
            break;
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
        switch (compareCharacter(keyword, k, code)) {
        case Step::Agrees:
            break;
        case Step::Differs:
            return false;
        case Step::Undecided:
            return matchesDecoded(value);
        }
        i += bytes;
    }
    return k == keyword.size();
}

bool SearchKeyword::matchesDecoded(std::string_view value) const
{
    return searchCase(textOfUtf8(value.data(), static_cast<qsizetype>(value.size()))) == upper_;
}
