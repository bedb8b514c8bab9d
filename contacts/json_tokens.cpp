/*
 * Splits UTF-8 JSON text into tokens, one for each call of next(), without building a tree. What
 * may come next is held in expect_, and the brackets still open in open_; together they decide
 * which characters are accepted. The latest string or name stays in text_ and the latest number in
 * number_ until another replaces it, so a caller takes it before moving on. The first fault throws
 * JsonSyntaxError with its byte offset. The two functions at the end take a value whose first
 * token was already read and consume the rest of it.
 */
#include "contacts/json_tokens.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

JsonTokens::JsonTokens(QByteArrayView text)
    : in_(text)
{
    // The mark is stepped over, not cut off, so offsets still count from the first byte of the
    // input.
    if (in_.startsWith("\xEF\xBB\xBF")) // QJsonDocument passes over a byte order mark too
        at_ = 3;
}

void JsonTokens::fail(qsizetype at, const char *reason) const
{
    throw JsonSyntaxError{at, QString::fromLatin1(reason)};
}

void JsonTokens::skipSpace()
{
    while (at_ < in_.size() && isSpace(in_[at_]))
        ++at_;
}

JsonTokens::Kind JsonTokens::next()
{
    skipSpace();
    start_ = at_;
    // Past this check in_[at_] can be read in every state but Nothing, the one state where the
    // text may end.
    if (at_ == in_.size() && expect_ != Expect::Nothing)
        fail(at_, open_.empty() && expect_ == Expect::Top ? "there is no JSON array or object" : "the text ends early");
    switch (expect_) {
    case Expect::Top:
        if (in_[at_] != '[' && in_[at_] != '{')
            fail(at_, "the text does not begin with a JSON array or object");
        return value();
    // Only an opening "[" leads here, so "[]" passes. After a comma the state is Value, where the
    // "]" of "[1,]" is tried as a value and fails.
    case Expect::ValueOrClose:
        return in_[at_] == ']' ? close(']') : value();
    case Expect::Value:
        return value();
    case Expect::KeyOrClose:
        if (in_[at_] == '}')
            return close('}');
        [[fallthrough]];
    case Expect::Key:
        if (in_[at_] != '"')
            fail(at_, "a name in quotes is missing in an object");
        readString();
        expect_ = Expect::Colon;
        return last_ = Kind::Key;
    // The colon is no token of its own: the call that passes it returns the value behind it. So
    // start_ moves on to that value, and the end is checked again, since the check above was made
    // before the colon.
    case Expect::Colon:
        if (in_[at_] != ':')
            fail(at_, "a \":\" is missing after a name in an object");
        ++at_;
        skipSpace();
        start_ = at_;
        if (at_ == in_.size())
            fail(at_, "the text ends early");
        return value();
    case Expect::SeparatorOrClose:
        if (in_[at_] == ',') {
            ++at_;
            expect_ = open_.back() == '[' ? Expect::Value : Expect::Key;
            // Goes one call deep at most, as the state is now Value or Key and neither comes back
            // to this case. The new call also sets start_ to the token after the comma.
            return next();
        }
        if (in_[at_] == ']' || in_[at_] == '}')
            return close(in_[at_]);
        fail(at_, open_.back() == '[' ? "a \",\" or \"]\" is missing in an array"
                                      : "a \",\" or \"}\" is missing in an object");
    case Expect::Nothing:
        if (at_ < in_.size())
            fail(at_, "more follows the end of the JSON");
        return last_ = Kind::End;
    }
    return Kind::End;
}

// A value begins at at_, which is not the end.
JsonTokens::Kind JsonTokens::value()
{
    const char c = in_[at_];
    Kind kind = Kind::Number;
    if (c == '[' || c == '{')
        return open(c);
    if (c == '"') {
        readString();
        kind = Kind::String;
    } else if (c == 't') {
        readWord("true");
        kind = Kind::True;
    } else if (c == 'f') {
        readWord("false");
        kind = Kind::False;
    } else if (c == 'n') {
        readWord("null");
        kind = Kind::Null;
    } else {
        readNumber();
    }
    expect_ = open_.empty() ? Expect::Nothing : Expect::SeparatorOrClose;
    return last_ = kind;
}

JsonTokens::Kind JsonTokens::open(char bracket)
{
    // Bounds open_, and with it the recursion of readJsonValue, which goes one call deeper for
    // each open bracket.
    if (open_.size() >= kMostNesting)
        fail(at_, "the JSON nests too deep");
    open_.push_back(bracket);
    ++at_;
    expect_ = bracket == '[' ? Expect::ValueOrClose : Expect::KeyOrClose;
    return last_ = bracket == '[' ? Kind::BeginArray : Kind::BeginObject;
}

JsonTokens::Kind JsonTokens::close(char bracket)
{
    // After a value either bracket gets here, so it must be matched with the innermost open one:
    // in "[1}" the "}" meets a "[" and fails.
    if ((bracket == ']') != (open_.back() == '['))
        fail(at_, bracket == ']' ? "a \"]\" closes an object" : "a \"}\" closes an array");
    open_.pop_back();
    ++at_;
    expect_ = open_.empty() ? Expect::Nothing : Expect::SeparatorOrClose;
    return last_ = bracket == ']' ? Kind::EndArray : Kind::EndObject;
}

void JsonTokens::readWord(const char *word)
{
    const QByteArrayView wanted(word);
    // The length is cut to what is left of the text, as first() may not reach past the end; a
    // shortened word such as "tru" then compares unequal.
    if (in_.sliced(at_).first(std::min(wanted.size(), in_.size() - at_)) != wanted)
        fail(at_, "a value is not true, false, null, a number, a string, an array or an object");
    at_ += wanted.size();
}

// A number as QJsonDocument reads it: the characters of one JSON number as far as they go,
// then Qt's own conversion of them, which decides what is taken.
void JsonTokens::readNumber()
{
    const qsizetype begin = at_;
    auto digits = [this] {
        while (at_ < in_.size() && isDigit(in_[at_]))
            ++at_;
    };
    if (at_ < in_.size() && in_[at_] == '-')
        ++at_;
    // A leading zero stands alone: of "012" only "0" is taken, and the next call finds "1" where a
    // comma or bracket must be.
    if (at_ < in_.size() && in_[at_] == '0')
        ++at_;
    else
        digits();
    if (at_ < in_.size() && in_[at_] == '.') {
        ++at_;
        digits();
    }
    if (at_ < in_.size() && (in_[at_] == 'e' || in_[at_] == 'E')) {
        ++at_;
        if (at_ < in_.size() && (in_[at_] == '-' || in_[at_] == '+'))
            ++at_;
        digits();
    }
    // A number always stands inside an array or object, whose closing bracket must still follow,
    // so text that stops here is cut short.
    if (at_ == in_.size())
        fail(begin, "the text ends in a number");
    const QByteArray written = QByteArray::fromRawData(in_.data() + begin, at_ - begin);
    bool ok = false;
    const qlonglong integer = written.toLongLong(&ok);
    if (ok) {
        number_ = QJsonValue(integer);
        return;
    }
    const double real = written.toDouble(&ok);
    if (!ok)
        fail(begin, "a value is not true, false, null, a number, a string, an array or an object");
    number_ = QJsonValue(real);
}

// The string that begins at at_ (its opening quote), into text_.
void JsonTokens::readString()
{
    const qsizetype begin = at_;
    ++at_;
    text_.clear();
    bool escaped = false;
    while (true) {
        if (at_ >= in_.size())
            fail(begin, "a string has no closing quote");
        const char c = in_[at_];
        if (c == '"')
            break;
        if (c != '\\' && static_cast<unsigned char>(c) < 0x80) { // a run of ASCII at once
            const qsizetype run = at_;
            while (at_ < in_.size() && in_[at_] != '"' && in_[at_] != '\\'
                   && static_cast<unsigned char>(in_[at_]) < 0x80)
                ++at_;
            text_.append(QLatin1StringView(in_.data() + run, at_ - run));
            continue;
        }
        if (c == '\\') {
            ++at_;
            if (at_ >= in_.size())
                fail(at_ - 1, "a string ends in a \"\\\"");
            escaped = true;
            // Steps past the letter as well, so hexUnit() starts at the first digit and finds the
            // backslash at at_ - 2 for its errors.
            const char letter = in_[at_++];
            switch (letter) {
            case 'b':
                text_ += u'\b';
                break;
            case 'f':
                text_ += u'\f';
                break;
            case 'n':
                text_ += u'\n';
                break;
            case 'r':
                text_ += u'\r';
                break;
            case 't':
                text_ += u'\t';
                break;
            case 'u':
                text_ += QChar(hexUnit()); // each half of a surrogate pair is one escape
                break;
            default: // "\"" "\\" "\/", and any other character stands for itself, as Qt takes it
                text_ += QChar(static_cast<char16_t>(static_cast<unsigned char>(letter)));
                break;
            }
            continue;
        }
        const char32_t unicode = utf8Char();
        // Characters above U+FFFF take two UTF-16 units: U+1F600 becomes D83D and DE00.
        if (QChar::requiresSurrogates(unicode)) {
            text_ += QChar(QChar::highSurrogate(unicode));
            text_ += QChar(QChar::lowSurrogate(unicode));
        } else {
            text_ += QChar(static_cast<char16_t>(unicode));
        }
    }
    // QJsonDocument decodes a string without escapes as a whole, which drops a byte order mark
    // at its start.
    if (!escaped && in_.sliced(begin + 1).startsWith("\xEF\xBB\xBF"))
        text_.remove(0, 1);
    ++at_;
}

// The four hex digits of a \u escape, at at_.
char16_t JsonTokens::hexUnit()
{
    if (in_.size() - at_ < 4)
        fail(at_ - 2, "a \\u escape has not four hex digits");
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(in_[at_ + i]);
        if (digit < 0)
            fail(at_ - 2, "a \\u escape has not four hex digits");
        // Each digit shifts the earlier ones up by four bits: "00e9" gives 0, 0, 14, then 14 * 16
        // + 9 = 233, which is U+00E9.
        unit = unit * 16 + digit;
    }
    at_ += 4;
    return static_cast<char16_t>(unit);
}

// One character of UTF-8 at at_: no overlong form, no surrogate, nothing above U+10FFFF.
char32_t JsonTokens::utf8Char()
{
    const qsizetype begin = at_;
    const auto lead = static_cast<unsigned char>(in_[at_++]);
    if (lead < 0x80)
        return lead;
    int more = 0;
    char32_t unicode = 0;
    char32_t least = 0;
    // The lead byte gives the number of bytes to follow and the top bits of the character. C3 A9
    // has one more: 3 shifted by six, with 29 hex added, is U+00E9. C0 and C1 are left out because
    // they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        unicode = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        unicode = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        unicode = lead & 0x07;
        least = 0x10000;
    } else {
        fail(begin, "a string is not valid UTF-8");
    }
    for (int i = 0; i < more; ++i) {
        if (at_ >= in_.size() || (static_cast<unsigned char>(in_[at_]) & 0xC0) != 0x80)
            fail(begin, "a string is not valid UTF-8");
        unicode = (unicode << 6) | (static_cast<unsigned char>(in_[at_++]) & 0x3F);
    }
    // Catches what the lead byte alone does not show: E0 80 AF yields 2F, below the 800 hex that
    // three bytes are for; ED A0 80 yields the surrogate D800; F4 90 80 80 yields 110000, past the
    // last character.
    if (unicode < least || unicode > 0x10FFFF || QChar::isSurrogate(unicode))
        fail(begin, "a string is not valid UTF-8");
    return unicode;
}

// The value of the token read last, to be taken before next() is called again. Null stands for a
// JSON null and also for tokens that carry no scalar, such as brackets and names.
QJsonValue JsonTokens::scalar() const
{
    switch (last_) {
    case Kind::String:
        return text_;
    case Kind::Number:
        return number_;
    case Kind::True:
        return true;
    case Kind::False:
        return false;
    default:
        return QJsonValue::Null;
    }
}

QJsonValue readJsonValue(JsonTokens &tokens, JsonTokens::Kind first)
{
    using Kind = JsonTokens::Kind;
    if (first == Kind::BeginArray) {
        QJsonArray array;
        for (Kind kind = tokens.next(); kind != Kind::EndArray; kind = tokens.next())
            array.append(readJsonValue(tokens, kind));
        return array;
    }
    if (first == Kind::BeginObject) {
        QJsonObject object;
        for (Kind kind = tokens.next(); kind != Kind::EndObject; kind = tokens.next()) {
            // The name is copied out first, since reading the value may overwrite text_. Of two
            // equal names in one object the later value stays, as insert() replaces.
            const QString key = tokens.text();
            object.insert(key, readJsonValue(tokens, tokens.next()));
        }
        return object;
    }
    return tokens.scalar();
}

// Leaves the value's last token as the latest one read, so the next call of next() gives what
// follows it. A scalar was whole in its first token and needs nothing more. What is skipped is
// still checked, as each token comes through next(), and text that ends inside the value throws
// rather than looping.
void skipJsonValue(JsonTokens &tokens, JsonTokens::Kind first)
{
    using Kind = JsonTokens::Kind;
    if (first != Kind::BeginArray && first != Kind::BeginObject)
        return;
    // Counts open brackets instead of recursing: for "[1,[2]]" the depth goes 1, 2, 1, 0.
    int depth = 1;
    while (depth > 0) {
        const Kind kind = tokens.next();
        if (kind == Kind::BeginArray || kind == Kind::BeginObject)
            ++depth;
        else if (kind == Kind::EndArray || kind == Kind::EndObject)
            --depth;
    }
}
