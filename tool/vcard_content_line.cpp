/*
 * Splits one unfolded vCard line into group, name, parameters and value, in a single pass from
 * left to right. parseContentLine drives a LineCursor: each reading step stops at the first byte
 * that cannot belong to its part, and the byte found there decides what comes next. A line that
 * breaks the grammar ends in fail(), which throws with the line number. The bytes are not decoded
 * here.
 */
#include "tool/vcard_content_line.h"

#include "tool/input_error.h"

namespace {

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool isControl(char c)
{
    // Where char is signed, a byte such as 0xC3 is -61 and would pass for a control character
    // without the cast.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
}

// The comma is left out so that a value ends there and parseContentLine can begin the next one.
bool isSafeChar(char c)
{
    return !isControl(c) && c != '"' && c != ';' && c != ':' && c != ',';
}

bool isQsafeChar(char c)
{
    return !isControl(c) && c != '"';
}

// The bare values 2.1 writes without a parameter name.
QByteArray bareParamName(const QByteArray &value)
{
    // Upper case serves the comparison alone; the caller keeps the value as written. "base64"
    // gives ENCODING, "HOME" gives TYPE.
    const QByteArray upper = value.toUpper();
    if (upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "8BIT" || upper == "7BIT" || upper == "B")
        return "ENCODING";
    return "TYPE";
}

// Holds a reference to the text, which must outlive the cursor. Positions count bytes from 0,
// columns in messages from 1.
class LineCursor {
public:
    LineCursor(const QByteArray &text, qsizetype line)
        : text_(text)
        , line_(line)
    {
    }

    bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    // Does not check for the end; callers test at() first.
    void skip() { ++pos_; }
    bool atEnd() const { return pos_ >= text_.size(); }

    QByteArray name(const char *what)
    {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && isNameChar(text_[pos_]))
            ++pos_;
        if (pos_ == start)
            fail(QStringLiteral("expected %1 at column %2").arg(QLatin1String(what)).arg(start + 1));
        return text_.mid(start, pos_ - start);
    }

    QByteArray paramValue()
    {
        if (at('"')) {
            skip();
            const qsizetype start = pos_;
            while (pos_ < text_.size() && isQsafeChar(text_[pos_]))
                ++pos_;
            // `start` is one past the opening quote, which makes it the quote's own column counted
            // from 1: a quote at index 9 is reported as column 10.
            if (!at('"'))
                fail(QStringLiteral("a quoted parameter value is not closed (column %1)").arg(start));
            const QByteArray value = text_.mid(start, pos_ - start);
            skip();
            return value;
        }
        // May be empty: "TYPE=:" gives one empty value.
        const qsizetype start = pos_;
        while (pos_ < text_.size() && isSafeChar(text_[pos_]))
            ++pos_;
        return text_.mid(start, pos_ - start);
    }

    QByteArray rest() const { return text_.mid(pos_); }

    [[noreturn]] void fail(const QString &what) const
    {
        throw InputError(line_, QStringLiteral("this is not a vCard line: %1").arg(what));
    }

    void expect(char c, const char *what)
    {
        if (!at(c))
            fail(QStringLiteral("expected %1 at column %2").arg(QLatin1String(what)).arg(pos_ + 1));
        skip();
    }

private:
    const QByteArray &text_;
    qsizetype line_;
    qsizetype pos_ = 0;
};

} // namespace

QList<QByteArray> VcardContentLine::paramValues(const char *wanted) const
{
    QList<QByteArray> all;
    for (const VcardParam &param : params) {
        // Compared exactly, so a `wanted` in lower case finds nothing.
        if (param.name == wanted)
            all += param.values;
    }
    return all;
}

bool VcardContentLine::hasParamValue(const char *param, const char *wanted) const
{
    for (const QByteArray &v : paramValues(param)) {
        if (v.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

VcardContentLine parseContentLine(const QByteArray &text, qsizetype line)
{
    VcardContentLine content;
    content.line = line;
    LineCursor cursor(text, line);
    // Group or name, which only the next byte tells: in "item1.ADR:" the dot makes "item1" the
    // group, and "ADR" is read as the name.
    QByteArray first = cursor.name("a property name");
    if (cursor.at('.')) {
        cursor.skip();
        content.group = first;
        first = cursor.name("a property name after the group");
    }
    content.name = first.toUpper();
    while (cursor.at(';')) {
        cursor.skip();
        VcardParam param;
        if (cursor.at('"')) {
            cursor.fail(QStringLiteral("a parameter without a name"));
        }
        const QByteArray name = cursor.name("a parameter");
        if (cursor.at('=')) {
            cursor.skip();
            param.name = name.toUpper();
            param.values.append(cursor.paramValue());
            while (cursor.at(',')) {
                cursor.skip();
                param.values.append(cursor.paramValue());
            }
        } else {
            // A bare word is itself the value, and its parameter name is derived from it.
            param.name = bareParamName(name);
            param.values.append(name);
        }
        content.params.push_back(std::move(param));
    }
    cursor.expect(':', "\":\" before the value");
    // Later colons belong to the value: "NOTE:a:b" gives "a:b".
    content.value = cursor.rest();
    return content;
}
