// The JSON tokenizer against QJsonDocument, which the jCard reader used before it: each piece of
// JSON, valid or not, must be taken or refused as QJsonDocument::fromJson takes or refuses it, and
// what is taken must be the same value.
#include "contacts/json_tokens.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The text read whole through the tokens, or nothing when they refuse it.
std::optional<QJsonValue> readByTokens(QByteArrayView text)
{
    try {
        JsonTokens tokens(text);
        const QJsonValue value = readJsonValue(tokens, tokens.next());
        if (tokens.next() != JsonTokens::Kind::End)
            return std::nullopt;
        return value;
    } catch (const JsonSyntaxError &) {
        return std::nullopt;
    }
}

// Numbers compare by their double, the only form the jCard reader takes of them: QJsonDocument
// keeps an integral double as an integer where the tokens keep the double.
bool sameValue(const QJsonValue &a, const QJsonValue &b)
{
    if (a.type() != b.type())
        return false;
    if (a.isDouble())
        return a.toDouble() == b.toDouble();
    if (a.isArray()) {
        const QJsonArray x = a.toArray();
        const QJsonArray y = b.toArray();
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const QJsonValue &p, const QJsonValue &q) { return sameValue(p, q); });
    }
    if (a.isObject()) { // side by side, as the reader walks them (a key Qt decodes as it does not
                        // store, one that began with a byte order mark, is not found by name)
        const QJsonObject x = a.toObject();
        const QJsonObject y = b.toObject();
        if (x.size() != y.size())
            return false;
        for (auto p = x.begin(), q = y.begin(); p != x.end(); ++p, ++q) {
            if (p.key() != q.key() || !sameValue(p.value(), q.value()))
                return false;
        }
        return true;
    }
    return a == b;
}

// Fails unless the tokens take `text` exactly as QJsonDocument does.
void expectAsQJsonDocument(const QByteArray &text)
{
    SCOPED_TRACE(text.toPercentEncoding(" []{}:,\"").toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    const std::optional<QJsonValue> tokens = readByTokens(text);
    ASSERT_EQ(tokens.has_value(), error.error == QJsonParseError::NoError) << error.errorString().toStdString();
    if (tokens) {
        const QJsonValue whole = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        EXPECT_TRUE(sameValue(*tokens, whole)) << QJsonDocument(QJsonArray{*tokens}).toJson().toStdString();
    }
}

TEST(JsonTokensTest, EachPieceIsTakenOrRefusedAsQJsonDocumentDoes)
{
    const QByteArray pieces[] = {
        // shapes: empty, scalars at the top, nesting, separators, trailing commas, garbage after
        "",
        "  ",
        "1",
        "\"a\"",
        "true",
        "null",
        "[]",
        "{}",
        " [ ] ",
        "[[[]]]",
        "[1,2]",
        "[1 2]",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{\"a\":}",
        "{1:2}",
        "{\"a\":1,\"b\":[2,{\"c\":null}]}",
        "[1]]",
        "[1] x",
        "[1]\n",
        "[}",
        "{]",
        "[",
        "{\"a\"",
        "[\"a\",",
        "[tru]",
        "[true1]",
        "[nul]",
        "[falsee]",
        // strings: every escape, surrogate pairs, lone surrogates, bad escapes, control characters
        R"(["\"\\\/\b\f\n\r\t"])",
        R"(["\u00e9\u4e2d\uD83D\uDE00"])",
        R"(["\ud800"])",
        R"(["\udc00x"])",
        R"(["\uDE00\uD83D"])",
        R"(["\u12"])",
        R"(["\uZZZZ"])",
        R"(["\x\'"])",
        "[\"\\",
        "[\"abc",
        "[\"tab\there\"]",
        "[\"line\nbreak\"]",
        QByteArray("[\"nul\0byte\"]", 12),
        "[\"\x01\x1f\x7f\"]",
        // UTF-8: valid, overlong, an encoded surrogate, above U+10FFFF, cut short, a byte order mark
        "[\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"]",
        "[\"\xC0\x80\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"\xF4\x90\x80\x80\"]",
        "[\"\xC3\"]",
        "[\"\xEF\xBF\xBF\"]",
        "\xEF\xBB\xBF[1]",
        "[\"\xEF\xBB\xBFx\"]",
        "[\"\xEF\xBB\xBF\\n\"]",
        "{\"\xEF\xBB\xBFk\":1}",
        "[\"\\\xC3\xA9\"]",
        "[\xC3\xA9]",
        // numbers
        "[0]",
        "[-0]",
        "[01]",
        "[-]",
        "[+1]",
        "[.5]",
        "[1.]",
        "[1.5]",
        "[1.e5]",
        "[1e]",
        "[1e+]",
        "[1E-2]",
        "[2.000]",
        "[9007199254740993]",
        "[9223372036854775807]",
        "[9223372036854775808]",
        "[-9223372036854775809]",
        "[123456789012345678901234567890]",
        "[1e400]",
        "[1e-999]",
        "[0x1]",
        "[Infinity]",
        "[NaN]",
        "[-1.5e300]",
        // duplicate and unordered names
        "{\"b\":1,\"a\":2,\"b\":3}",
        "{\"\":1}",
        // nesting up to and past the bound
        QByteArray(JsonTokens::kMostNesting, '[') + QByteArray(JsonTokens::kMostNesting, ']'),
        QByteArray(JsonTokens::kMostNesting + 1, '[') + QByteArray(JsonTokens::kMostNesting + 1, ']'),
        QByteArray(JsonTokens::kMostNesting / 2, '{').replace("{", "{\"k\":[")
            + QByteArray(JsonTokens::kMostNesting / 2, ']').replace("]", "]}"),
        QByteArray(JsonTokens::kMostNesting / 2 + 1, '{').replace("{", "{\"k\":[")
            + QByteArray(JsonTokens::kMostNesting / 2 + 1, ']').replace("]", "]}"),
    };
    for (const QByteArray &piece : pieces)
        ASSERT_NO_FATAL_FAILURE(expectAsQJsonDocument(piece));
}

// Random strings of JSON's own pieces, most of them broken somewhere.
TEST(JsonTokensTest, RandomPiecesAreTakenOrRefusedAsQJsonDocumentDoes)
{
    const QByteArray pieces[] = {"[",
                                 "]",
                                 "{",
                                 "}",
                                 ":",
                                 ",",
                                 "\"",
                                 "\\",
                                 "u",
                                 "d83d",
                                 "de00",
                                 "0",
                                 "-",
                                 ".",
                                 "e",
                                 "+",
                                 " ",
                                 "\n",
                                 "true",
                                 "null",
                                 "\"a\"",
                                 "\"k\":",
                                 "\xC3\xA9",
                                 "\xED\xA0\x80",
                                 "\xC3",
                                 "\x01",
                                 "x",
                                 "12",
                                 "1.",
                                 "1e400",
                                 "\xEF\xBB\xBF",
                                 QByteArray(1, '\0'),
                                 "\\u00e9",
                                 "\\ud800",
                                 "\\n",
                                 "/",
                                 "b",
                                 "9223372036854775808"};
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    for (int i = 0; i < 20'000; ++i) {
        QByteArray text = random.bounded(3) != 0 ? "[" : "{";
        for (int n = random.bounded(1, 10); n > 0; --n)
            text += pieces[random.bounded(static_cast<int>(std::size(pieces)))];
        if (random.bounded(2) != 0)
            text += text.startsWith('[') ? "]" : "}";
        ASSERT_NO_FATAL_FAILURE(expectAsQJsonDocument(text));
    }
}

TEST(JsonTokensTest, AFaultNamesWhereItIs)
{
    const struct {
        const char *text;
        qsizetype offset;
    } cases[] = {
        {"[1,\n2,]", 6},             // the "]" where a value belongs
        {"[\"ab", 1},                // the string that has no end
        {"[\"a\\q\", \"\xC3\"]", 9}, // the bad UTF-8 sequence
        {"[1] [2]", 4},              // what follows the end
        {"{\"a\" 1}", 5},            // the missing ":"
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            JsonTokens tokens{QByteArrayView(c.text)};
            skipJsonValue(tokens, tokens.next());
            (void)tokens.next();
            ADD_FAILURE() << "taken";
        } catch (const JsonSyntaxError &error) {
            EXPECT_EQ(error.offset, c.offset) << error.reason.toStdString();
        }
    }
}

} // namespace
