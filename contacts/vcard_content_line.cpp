#include "contacts/vcard_content_line.h"

#include "contacts/input_error.h"

namespace {

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool isControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
}

bool isSafeChar(char c)
{
    return !isControl(c) && c != '"' && c != ';' && c != ':' && c != ',';
}

bool isQsafeChar(char c)
{
    return !isControl(c) && c != '"';
}

// The bare values 2.1 writes without a parameter name.
QByteArrayView bareParamName(QByteArrayView value)
{
    for (const char *encoding : {"QUOTED-PRINTABLE", "BASE64", "8BIT", "7BIT", "B"}) {
        if (value.compare(encoding, Qt::CaseInsensitive) == 0)
            return "ENCODING";
    }
    return "TYPE";
}

class LineCursor {
public:
    LineCursor(QByteArrayView text, qsizetype line)
        : text_(text)
        , line_(line)
    {
    }

    bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    void skip() { ++pos_; }
    bool atEnd() const { return pos_ >= text_.size(); }

    QByteArrayView name(const char *what)
    {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && isNameChar(text_[pos_]))
            ++pos_;
        if (pos_ == start)
            fail(QStringLiteral("expected %1 at column %2").arg(QLatin1String(what)).arg(start + 1));
        return text_.sliced(start, pos_ - start);
    }

    QByteArrayView paramValue()
    {
        if (at('"')) {
            skip();
            const qsizetype start = pos_;
            while (pos_ < text_.size() && isQsafeChar(text_[pos_]))
                ++pos_;
            if (!at('"'))
                fail(QStringLiteral("a quoted parameter value is not closed (column %1)").arg(start));
            const QByteArrayView value = text_.sliced(start, pos_ - start);
            skip();
            return value;
        }
        const qsizetype start = pos_;
        while (pos_ < text_.size() && isSafeChar(text_[pos_]))
            ++pos_;
        return text_.sliced(start, pos_ - start);
    }

    QByteArrayView rest() const { return text_.sliced(pos_); }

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
    QByteArrayView text_;
    qsizetype line_;
    qsizetype pos_ = 0;
};

} // namespace

QList<QByteArrayView> VcardContentLine::paramValues(const char *wanted) const
{
    QList<QByteArrayView> all;
    for (const VcardParam &param : params) {
        if (param.name.compare(wanted, Qt::CaseInsensitive) == 0)
            all += param.values;
    }
    return all;
}

bool VcardContentLine::hasParamValue(const char *param, const char *wanted) const
{
    for (const QByteArrayView v : paramValues(param)) {
        if (v.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

VcardContentLine parseContentLine(QByteArray text, qsizetype line)
{
    VcardContentLine content;
    content.line = line;
    content.text = std::move(text);
    LineCursor cursor(content.text, line);
    QByteArrayView first = cursor.name("a property name");
    if (cursor.at('.')) {
        cursor.skip();
        content.group = first;
        first = cursor.name("a property name after the group");
    }
    content.name = first;
    while (cursor.at(';')) {
        cursor.skip();
        VcardParam param;
        if (cursor.at('"')) {
            cursor.fail(QStringLiteral("a parameter without a name"));
        }
        const QByteArrayView name = cursor.name("a parameter");
        if (cursor.at('=')) {
            cursor.skip();
            param.name = name;
            param.values.append(cursor.paramValue());
            while (cursor.at(',')) {
                cursor.skip();
                param.values.append(cursor.paramValue());
            }
        } else {
            param.name = bareParamName(name);
            param.values.append(name);
        }
        content.params.push_back(std::move(param));
    }
    cursor.expect(':', "\":\" before the value");
    content.value = cursor.rest();
    return content;
}
