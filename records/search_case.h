// How the search compares a field with its keyword: both upper-cased by one rule (Qt's full
// Unicode upper case, so "ß" becomes "SS"), then compared whole, character by character.
//
// Upper-casing a million values as QStrings costs more than reading them, and nearly every value
// in an address book is ASCII or accented Latin. Upper case maps each character on its own, so a
// value is compared with the upper-cased keyword's UTF-8 character by character, straight from
// its stored UTF-8 (or its UTF-16, for a kind of book that holds values as QStrings): ASCII by
// ASCII folding, eight bytes at a time wherever the value is ASCII (an ASCII value against an
// ASCII keyword, the usual case, is one folded comparison of equal lengths), and any other character of
// the Basic Multilingual Plane through a table of its upper case's UTF-8, filled from the same
// upper case; the first character that differs decides. A value is decoded and upper-cased
// whole only when the comparison reaches a character beyond the plane or bytes that are no valid
// UTF-8. The answer is the same either way.
#pragma once

#include "records/ascii_words.h"
#include "records/entry_fields.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Upper case as the search compares it, the same rule for field values and keywords.
QString searchCase(const QString &text);

class SearchKeyword {
public:
    explicit SearchKeyword(const QString &keyword);

    // True when the value, upper-cased, equals the upper-cased keyword; Null never matches. A
    // text is compared character by character as stored bytes are, without upper-casing it.
    bool matches(const FieldValue &value) const;
    // The same for a text given as its UTF-8 bytes (the bytes as stored, valid or not), read as
    // fieldValue() reads them: an invalid sequence as the replacement character, a leading U+FEFF
    // kept.
    bool matchesUtf8(std::string_view value) const;
    // The usual value of eight bytes or more decided at once, inline where a scan compares it:
    // against an ASCII keyword, an ASCII value of its length (folded eight bytes at a time);
    // against any other, an ASCII value, which upper-cases to ASCII and so never matches. Nothing
    // for any other value, which matchesUtf8 decides.
    std::optional<bool> quickAnswer(std::string_view value) const
    {
        constexpr std::size_t word = ascii_words::kWord;
        const std::size_t n = upperUtf8_.size();
        if (value.size() < word || (upperIsAscii_ && value.size() != n))
            return std::nullopt;
        // Eight bytes at a time, the last eight overlapping those before them; the answer counts
        // only when every byte was ASCII, as a byte beyond it may carry into its neighbour.
        const char *keyword = upperUtf8_.data();
        std::uint64_t highBits = 0;
        std::uint64_t differs = 0;
        const auto compareAt = [&](std::size_t at) {
            const std::uint64_t bytes = ascii_words::load8(value.data() + at);
            highBits |= bytes;
            if (upperIsAscii_)
                differs |= ascii_words::asciiUpper8(bytes) ^ ascii_words::load8(keyword + at);
        };
        if (value.size() <= 2 * word) { // most values: two words, no loop
            compareAt(0);
        } else {
            for (std::size_t at = 0; at + word < value.size(); at += word)
                compareAt(at);
        }
        compareAt(value.size() - word);
        if ((highBits & ascii_words::kHighBits) != 0)
            return std::nullopt;
        return upperIsAscii_ && differs == 0;
    }

    // The keyword upper-cased, as UTF-8; and whether it is ASCII, as most are.
    const std::string &upperUtf8() const { return upperUtf8_; }
    bool upperIsAscii() const { return upperIsAscii_; }
    // No stored value longer than this many bytes can match: no character's upper case is
    // shorter than a quarter of its UTF-8 (four bytes at most become one at least), and a byte
    // that is no UTF-8 reads as a character of three. So a long value need not be read at all.
    std::size_t longestMatchingUtf8() const { return 4 * upperUtf8_.size(); }
    // No stored value shorter than this many bytes can match. For an ASCII keyword: an ASCII
    // value only at the keyword's length, any other no shorter than its upper case, as no
    // character whose upper case is ASCII (the dotless i, the long s, ligatures) takes fewer
    // bytes than that upper case (the rule's own table says so, at run time). 0 for others.
    std::size_t shortestMatchingUtf8() const;

private:
    bool matchesText(QStringView value) const;
    bool matchesCharacterwise(std::string_view value) const;
    bool matchesDecoded(std::string_view value) const;

    QString upper_;
    std::string upperUtf8_; // upper_ as UTF-8, which the stored bytes are compared with
    bool upperIsAscii_ = true;
};
