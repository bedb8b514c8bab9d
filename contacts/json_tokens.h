// JSON text read a token at a time, so that a reader can turn each piece into its own data as
// soon as it is complete instead of holding a tree of the whole file. It takes and refuses what
// QJsonDocument::fromJson takes and refuses (its own tests check that, case by case): an array or
// an object at the top, UTF-8 strings with every escape (an unknown one stands for its character,
// a lone surrogate is kept), control characters inside strings, numbers as Qt reads them, at most
// 1024 levels of nesting and nothing but white space after the end.
#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <string>

// Where the text stops being JSON, and why.
struct JsonSyntaxError {
    qsizetype offset; // in bytes from the start of the text
    QString reason;
};

class JsonTokens {
public:
    enum class Kind { BeginArray, EndArray, BeginObject, EndObject, Key, String, Number, True, False, Null, End };

    static constexpr int kMostNesting = 1024;

    explicit JsonTokens(QByteArrayView text);

    // The next token (End once the top value is closed); throws JsonSyntaxError where the text
    // is not JSON. Separators and white space are checked and passed over.
    Kind next();

    // The text of the last Key or String token.
    const QString &text() const { return text_; }
    // The last scalar token as QJsonDocument holds it: a number that is written as an integer and
    // fits 64 bits stays one, any other is a double.
    QJsonValue scalar() const;
    // Where the last token began.
    qsizetype offset() const { return start_; }

private:
    enum class Expect { Top, ValueOrClose, Value, KeyOrClose, Key, Colon, SeparatorOrClose, Nothing };

    [[noreturn]] void fail(qsizetype at, const char *reason) const;
    void skipSpace();
    Kind value();
    Kind open(char bracket);
    Kind close(char bracket);
    void readString();
    char32_t utf8Char();
    char16_t hexUnit();
    void readNumber();
    void readWord(const char *word);

    QByteArrayView in_;
    qsizetype at_ = 0;
    qsizetype start_ = 0;
    std::string open_; // '[' or '{' per open level
    Expect expect_ = Expect::Top;
    Kind last_ = Kind::End;
    QString text_;
    QJsonValue number_;
};

// Reads the value whose first token `first` was just returned, its last token included.
QJsonValue readJsonValue(JsonTokens &tokens, JsonTokens::Kind first);
// Passes over that value, checking it as JSON, keeping nothing.
void skipJsonValue(JsonTokens &tokens, JsonTokens::Kind first);
