// The search's comparison of a value with its keyword: comparing the stored UTF-8 bytes, and
// comparing the decoded text, give what the rule gives (both texts upper-cased whole, then
// compared), on the cases the search tests use, on every character up to U+FFFF, and on random
// values and keywords mixing ASCII, accents, letters whose upper case is longer, other scripts,
// invalid bytes and, in a text, halves of surrogate pairs.
#include "records/search_case.h"
#include "records/stored_text.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

std::string hex(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex(' ').toStdString();
}

// The bytes as fieldValue() gives them.
QString decoded(std::string_view bytes)
{
    return textOfUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The rule itself: both texts upper-cased whole, then compared.
bool byTheRule(const QString &keyword, const QString &value)
{
    return searchCase(value) == searchCase(keyword);
}

// The rule's answer, and both comparisons of one value: from its bytes, and from the QString
// fieldValue() gives for them.
void expectEveryWay(const QString &keyword, std::string_view value, bool expected)
{
    const SearchKeyword search(keyword);
    EXPECT_EQ(byTheRule(keyword, decoded(value)), expected) << "by the rule " << hex(value);
    EXPECT_EQ(search.matchesUtf8(value), expected) << "from the bytes " << hex(value);
    EXPECT_EQ(search.matches(decoded(value)), expected) << "decoded " << hex(value);
}

struct CaseRow {
    const char *name;
    std::string_view keyword; // UTF-8
    std::string_view value;   // the stored bytes
    bool matches;
};

TEST(SearchCaseTest, TheStoredBytesAndTheDecodedTextGiveTheRulesAnswer)
{
    const CaseRow rows[] = {
        // What the search tests ask of the whole search.
        {"letter case ignored", "smith", "Smith", true},
        {"all capitals", "smith", "SMITH", true},
        {"the same text", "smith", "smith", true},
        {"no trimming after", "smith", "Smith ", false},
        {"no trimming before", "smith", " Smith", false},
        {"no prefix match", "smith", "Smithson", false},
        {"shorter value", "smith", "Smit", false},
        {"empty keyword, empty text", "", "", true},
        {"empty keyword, a space", "", " ", false},
        {"empty keyword, a name", "", "Smith", false},
        {"a space matches a space", " ", " ", true},
        {"a space is not empty", " ", "", false},
        {"one space is not two", " ", "  ", false},
        {"quotes are plain text", "o'brien", "O'Brien", true},
        {"a doubled quote stays doubled", "o'brien", "O''Brien", false},
        {"SQL is plain text", "x' OR '1'='1", "X' or '1'='1", true},
        {"percent is no wildcard", "100%", "1000", false},
        {"percent matches itself", "%", "%", true},
        {"underscore is no wildcard", "_", "a", false},
        {"backslash and asterisk", "a\\b*", "A\\B*", true},
        {"a doubled backslash stays doubled", "a\\b*", "a\\\\b*", false},
        {"umlaut", "müller", "MÜLLER", true},
        {"umlaut is no plain u", "müller", "Muller", false},
        {"Greek, final sigma", "σοφοσ", "σοφος", true},
        {"Greek capitals", "σοφοσ", "ΣΟΦΟΣ", true},
        {"Cyrillic", "иванов", "Иванов", true},
        {"Cyrillic is no Latin", "иванов", "Ivanov", false},
        {"sharp s against SS", "straße", "STRASSE", true},
        {"sharp s against itself", "straße", "straße", true},
        {"capital sharp s stays itself", "straße", "STRA\u1E9EE", false},
        {"no letter case", "東京", "東京", true},
        {"another name", "東京", "京都", false},
        // ASCII and non-ASCII mixed, on either side.
        {"an accent the ASCII keyword lacks", "zurich", "Zürich", false},
        {"an accent the value lacks", "zürich", "ZURICH", false},
        {"accent after an ASCII beginning", "ZÜRICH", "zürich", true},
        {"ASCII keyword, value with sharp s", "strasse", "Straße", true},
        {"dotless i upper-cases to I", "i", "\u0131", true},
        {"long s upper-cases to S", "isaac", "\u0131\u017Faac", true},
        {"dotted capital I stays itself", "isaac", "\u0130saac", false},
        {"ligature upper-cases to two letters", "offer", "o\uFB00er", true},
        {"Kelvin sign is no K", "k", "\u212A", false},
        {"y with diaeresis upper-cases beyond two bytes", "\u00FF", "\u0178", true},
        {"micro sign upper-cases to Greek Mu", "\u00B5", "\u039C", true},
        {"n with apostrophe upper-cases to two characters", "\u0149", "\u02BCN", true},
        {"iota with two accents upper-cases to three characters", "\u0390", "\u0399\u0308\u0301", true},
        {"and not to the composed capital", "\u0390", "\u03AA\u0301", false},
        {"a non-ASCII end beyond the keyword", "abc", "abcé", false},
        {"an ASCII end beyond the keyword", "abc", "abcd", false},
        {"a value that stops short", "abcé", "abc", false},
        {"non-ASCII keyword, ASCII value", "é", "e", false},
        {"four-byte characters", "a😀b", "A😀B", true},
        {"embedded NUL", "ab\0c"sv, "AB\0C"sv, true},
        {"ASCII beyond the letters stays as it is", "@[`{~ azAZ09 and more", "@[`{~ AZaz09 AND MORE", true},
        {"a backquote is no at sign", "````````x", "@@@@@@@@X", false},
        {"a brace is no bracket", "{{{{{{{{x", "[[[[[[[[X", false},
        {"a long value differing at its end", "springfield0007", "SPRINGFIELD0008", false},
        {"embedded NUL is a character", "abc", "ab\0c"sv, false},
        // Eight bytes at a time again after a character beyond ASCII, and the overlapping last word.
        {"long ASCII after an accent", "zürichbergstrasse 12", "ZÜRICHBERGSTRASSE 12", true},
        {"and differing in its last byte", "zürichbergstrasse 12", "ZÜRICHBERGSTRASSE 13", false},
        {"and in its first byte after the accent", "zürichbergstrasse 12", "ZÜSICHBERGSTRASSE 12", false},
        {"an accent between long runs", "springfieldíspringfield", "SPRINGFIELDÍSPRINGFIELD", true},
        {"the run after it one byte longer", "springfieldíspringfield", "SPRINGFIELDÍSPRINGFIELDS", false},
        {"an ASCII value against a keyword with an accent in its first word", "spríngfield0010", "Springfield0010",
         false},
        {"a sharp s shifts the keyword against the value", "straßenbahnhaltestelle", "STRASSENBAHNHALTESTELLE", true},
        {"a long s shortens it", "ſpringfield springfield", "SPRINGFIELD SPRINGFIELD", true},
        // Invalid bytes read as fieldValue() reads them.
        {"an invalid byte reads as the replacement character", "\uFFFD", "\xFF", true},
        {"an overlong form reads as two", "\uFFFD\uFFFD", "\xC0\xAF", true},
        {"a cut-off sequence at the end", "a\uFFFD", "a\xC3", true},
        {"a lone continuation byte", "a\uFFFDb", "a\200b", true},
        {"a leading U+FEFF is a character", "abc", "\357\273\277abc", false},
        {"and matches itself", "\357\273\277abc", "\357\273\277ABC", true},
        {"a byte order mark inside is one", "abc", "abc\xEF\xBB\xBF", false},
    };
    for (const CaseRow &row : rows) {
        SCOPED_TRACE(row.name);
        expectEveryWay(decoded(row.keyword), row.value, row.matches);
    }
}

// A keyword holding half of a surrogate pair (a text box can hold one). Upper-casing turns the
// half into the replacement character when it changes a letter before it and keeps it otherwise,
// so "a\uD800b" matches a stored replacement character and "A\uD800B" matches no stored bytes.
TEST(SearchCaseTest, AKeywordHoldingHalfOfASurrogatePairComparesAsTheRuleSays)
{
    const auto withHalf = [](const char *before, char16_t half, const char *after) {
        return QString::fromUtf8(before) + QChar(half) + QString::fromUtf8(after);
    };
    const QString keywords[] = {withHalf("a", 0xD800, "b"), withHalf("A", 0xD800, "B"), withHalf("a", 0xDC00, ""),
                                withHalf("", 0xDBFF, "")};
    const std::string_view values[] = {"a\uFFFDb"sv,
                                       "A\uFFFDB"sv,
                                       "a\xED\xA0\x80"
                                       "b"sv,
                                       "a\xED"
                                       "b"sv,
                                       "ab"sv,
                                       "A\uFFFD"sv,
                                       "\uFFFD"sv};
    for (const QString &keyword : keywords) {
        const SearchKeyword search(keyword);
        for (const std::string_view value : values) {
            const bool rule = byTheRule(keyword, decoded(value));
            EXPECT_EQ(search.matchesUtf8(value), rule) << hex(value) << " against " << keyword.toStdString();
            EXPECT_EQ(search.matches(decoded(value)), rule) << hex(value) << " against " << keyword.toStdString();
        }
        EXPECT_TRUE(search.matches(keyword)) << keyword.toStdString();
    }
    EXPECT_TRUE(byTheRule(withHalf("a", 0xD800, "b"), QStringLiteral("a\uFFFDb")));
    EXPECT_FALSE(byTheRule(withHalf("A", 0xD800, "B"), QStringLiteral("a\uFFFDb")));
}

// The answer a scan takes inline for a value of eight bytes or more: the rule's, or none where
// the value is not ASCII (a letter beyond ASCII may upper-case to fewer or more bytes, and one in
// the bytes the last word overlaps must not pass for ASCII) or, for an ASCII keyword, not of its
// length.
TEST(SearchCaseTest, TheQuickAnswerIsTheRulesOrNone)
{
    struct QuickRow {
        const char *name;
        std::string_view keyword;
        std::string_view value;
        std::optional<bool> quick;
    };
    const QuickRow rows[] = {
        {"eight bytes, folded", "springf1", "SPRINGF1", true},
        {"eight bytes, the last differs", "springf1", "springf2", false},
        {"a length no multiple of eight, folded", "springfield0007", "SpringfieLD0007", true},
        {"a length no multiple of eight, the last byte differs", "springfield0007", "springfield0008", false},
        {"the first byte differs", "springfield0007", "Xpringfield0007", false},
        {"shorter: left to the whole comparison", "springfield0007", "springfield007", std::nullopt},
        {"longer: a letter may upper-case to fewer bytes", "stadtmitte", "ſtadtmitt", std::nullopt},
        {"the sharp s at the keyword's length", "strasse1", "straße1", std::nullopt},
        {"a letter beyond ASCII in the overlapped bytes", "springfield0007", "springfiéld007", std::nullopt},
        {"a letter beyond ASCII in the first word", "springfield0007", "spríngfield007", std::nullopt},
        {"an invalid byte", "springfield0007", "springfield000\xff", std::nullopt},
        {"a keyword whose upper case is ASCII", "straßenbahn", "STRASSENBAHN", true},
        {"a keyword beyond ASCII, a value beyond it", "café au lait", "CAFÉ AU LAIT", std::nullopt},
        {"a keyword beyond ASCII, an ASCII value", "café au lait", "CAFE AU LAIT", false},
        {"a keyword beyond ASCII, a long ASCII value", "café au lait", "cafe au lait, cafe au lait", false},
        {"a keyword beyond ASCII, a long value beyond it at its end", "café", "cafe au lait, cafe au lai\u00e9",
         std::nullopt},
        {"a value shorter than eight bytes is never quick", "oslo", "OSLO", std::nullopt},
        {"a long value of a long keyword", "springfield-upon-avon-0007", "Springfield-upon-Avon-0007", true},
        {"a long value of a long keyword, the middle differs", "springfield-upon-avon-0007",
         "Springfield-uPOn-Avox-0007", false},
    };
    for (const QuickRow &row : rows) {
        SCOPED_TRACE(row.name);
        const QString keyword = QString::fromUtf8(row.keyword.data(), static_cast<qsizetype>(row.keyword.size()));
        const SearchKeyword search(keyword);
        EXPECT_EQ(search.quickAnswer(row.value), row.quick) << hex(row.value);
        expectEveryWay(keyword, row.value, row.quick.value_or(byTheRule(keyword, decoded(row.value))));
    }
}

TEST(SearchCaseTest, NullNeverMatches)
{
    for (const char *keyword : {"", "smith", "ß"}) {
        SCOPED_TRACE(keyword);
        EXPECT_FALSE(SearchKeyword(QString::fromUtf8(keyword)).matches(std::nullopt));
    }
}

// Every character of the Basic Multilingual Plane beyond ASCII, alone and between ASCII letters,
// against itself, its upper and lower case and an ASCII letter.
TEST(SearchCaseTest, EveryCharacterOfTheBasicPlaneComparesAsTheRuleSays)
{
    for (char32_t code = 0x80; code < 0x10000; ++code) {
        if (code >= 0xD800 && code < 0xE000)
            continue; // halves of surrogate pairs: no characters, no UTF-8
        const QString character(QChar{static_cast<char16_t>(code)});
        const QString keywords[] = {character, character.toUpper(), character.toLower(), QStringLiteral("x"),
                                    QStringLiteral("a") + character.toUpper() + QStringLiteral("b")};
        const QByteArray alone = character.toUtf8();
        const QByteArray between = (QStringLiteral("a") + character + QStringLiteral("b")).toUtf8();
        for (const QString &keyword : keywords) {
            const SearchKeyword search(keyword);
            for (const QByteArray &value : {alone, between}) {
                const std::string_view bytes(value.constData(), static_cast<std::size_t>(value.size()));
                const bool rule = byTheRule(keyword, decoded(bytes));
                ASSERT_EQ(search.matchesUtf8(bytes), rule) << "U+" << std::hex << static_cast<unsigned>(code) << " in "
                                                           << hex(bytes) << " against " << keyword.toStdString();
                if (rule) {
                    ASSERT_GE(bytes.size(), search.shortestMatchingUtf8())
                        << "U+" << std::hex << static_cast<unsigned>(code) << " against " << keyword.toStdString();
                }
                ASSERT_EQ(search.matches(decoded(bytes)), rule)
                    << "U+" << std::hex << static_cast<unsigned>(code) << " against " << keyword.toStdString();
            }
        }
    }
}

// Pieces of values: ASCII (long runs too, for the comparison eight bytes at a time), letters
// whose upper case is longer or ASCII, other scripts, four-byte characters, and bytes that are
// no valid UTF-8 (cut off, overlong, surrogates, beyond U+10FFFF).
const std::string_view kPieces[] = {
    // clang-format off
    "a", "z", "A", "Z", "s", "S", "i", "k", "0", " ", "'", "%", "@", "[", "`", "{", "~", "\x7F", "\0"sv,
    "Springfield", "street", "STREET", "0123456789",
    "é", "É", "ü", "Ü", "ß", "\u0131", "\u017F", "\u00B5", "\u00FF", "\u0149", "\u01F0", "\u0390", "\u0308",
    "σ", "ς", "Σ", "ж", "Ж", "\u0587", "\u1E9E", "\u212A", "\uFB00", "\uFB13", "\u1FB3", "東", "\u1ECB",
    "\u023A", "\uFFFD", "\uFFFE", "\xEF\xBB\xBF", "\U0001F600", "\U00010428", "\U00010400",
    "\x80", "\xBF", "\xC3", "\xC0\xAF", "\xE2\x82", "\xE0\x80\xAF", "\xE0\x9F\xBF", "\xED\xA0\x80",
    "\xF4\x90\x80\x80", "\xF8", "\xFF",
    // clang-format on
};

std::string randomValue(std::mt19937 &random)
{
    std::uniform_int_distribution<int> length(0, 10);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    std::string value;
    for (int n = length(random); n > 0; --n)
        value += kPieces[piece(random)];
    return value;
}

// A keyword for the value: most often the decoded value itself in some letter case, so that
// matches are common, else another random text.
QString randomKeyword(const std::string &value, std::mt19937 &random)
{
    QString text = decoded(value);
    switch (std::uniform_int_distribution<int>(0, 4)(random)) {
    case 0:
        return text;
    case 1:
        return text.toUpper();
    case 2:
        return text.toLower();
    case 3: {
        QString mixed;
        for (QChar c : text)
            mixed += (random() % 2 == 0) ? QString(c).toUpper() : QString(c).toLower();
        return mixed;
    }
    default:
        return decoded(randomValue(random));
    }
}

unsigned testSeed()
{
    const QByteArray chosen = qgetenv("SEARCH_CASE_SEED");
    return chosen.isEmpty() ? QRandomGenerator::global()->generate() : chosen.toUInt();
}

// The text with half of a surrogate pair put in, which no UTF-8 decodes to.
QString withSurrogateHalf(QString text, std::mt19937 &random)
{
    const char16_t halves[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xD801};
    const auto at = static_cast<qsizetype>(random() % static_cast<unsigned>(text.size() + 1));
    text.insert(at, QChar(halves[random() % std::size(halves)]));
    return text;
}

// A text as a kind of book holding QStrings may give it: the decoded value, now and then with a
// half of a surrogate pair in it.
QString randomText(const std::string &value, std::mt19937 &random)
{
    const QString text = decoded(value);
    return random() % 4 == 0 ? withSurrogateHalf(text, random) : text;
}

TEST(SearchCaseTest, RandomValuesAndKeywordsCompareAsTheRuleSays)
{
    const unsigned seed = testSeed();
    std::cout << "seed " << seed << " (set SEARCH_CASE_SEED to repeat)" << std::endl;
    std::mt19937 random(seed);
    int matched = 0;
    int quickAnswers = 0;
    constexpr int kRounds = 50000;
    for (int round = 0; round < kRounds; ++round) {
        const std::string value = randomValue(random);
        const QString typed = randomKeyword(value, random);
        const QString keyword = random() % 16 == 0 ? withSurrogateHalf(typed, random) : typed;
        const SearchKeyword search(keyword);
        const bool rule = byTheRule(keyword, decoded(value));
        ASSERT_EQ(search.matchesUtf8(value), rule)
            << "seed " << seed << ", value " << hex(value) << ", keyword " << keyword.toStdString();
        if (const std::optional<bool> quick = search.quickAnswer(value)) {
            ASSERT_EQ(*quick, rule) << "seed " << seed << ", value " << hex(value) << ", keyword "
                                    << keyword.toStdString();
            ++quickAnswers;
        }
        // The bounds a server's narrowing reads values by hold every match.
        if (rule) {
            ASSERT_GE(value.size(), search.shortestMatchingUtf8())
                << hex(value) << " against " << keyword.toStdString();
            ASSERT_LE(value.size(), search.longestMatchingUtf8()) << hex(value) << " against " << keyword.toStdString();
        }
        const QString text = randomText(value, random);
        ASSERT_EQ(search.matches(text), byTheRule(keyword, text))
            << "seed " << seed << ", text " << text.toStdString() << ", keyword " << keyword.toStdString();
        matched += rule ? 1 : 0;
    }
    // Enough pairs matched for the agreement to say something about matches too.
    EXPECT_GT(matched, kRounds / 4) << "seed " << seed;
    EXPECT_GT(quickAnswers, kRounds / 1000) << "seed " << seed << ": too few pairs took the quick answer";
}

} // namespace
