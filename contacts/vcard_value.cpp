/*
 * A property's raw value becomes text in steps whose order matters: the transfer encoding is
 * undone, the bytes are brought to UTF-8, a structured value is split at its semicolons, and
 * escapes are removed last, from one component at a time. Removing them sooner would turn an
 * escaped semicolon into a separator. The first two steps run together, either strictly, throwing
 * InputError, or mending what cannot be decoded. Both record in the caller's DefaultCharset, by
 * line, what the reader later reports.
 */
#include "contacts/vcard_value.h"

#include "contacts/charset_text.h"
#include "contacts/input_error.h"

#include <QStringDecoder>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10; // RFC 2045 asks for upper case; some phones write lower
    return -1;
}

// Soft line breaks were joined when the line was unfolded; a trailing "=" is one left over.
QByteArray fromQuotedPrintable(QByteArrayView bytes, qsizetype line)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '=') {
            out.append(c);
            continue;
        }
        if (i + 1 == bytes.size())
            break;
        // Both digits must lie inside the value, so "=4" at its very end is refused like "=4G".
        const int high = i + 2 < bytes.size() ? hexDigit(bytes[i + 1]) : -1;
        const int low = i + 2 < bytes.size() ? hexDigit(bytes[i + 2]) : -1;
        if (high < 0 || low < 0)
            throw InputError(line, QStringLiteral("the quoted-printable value has \"=\" without two hex digits "
                                                  "after it"));
        // "=E9" gives 14 * 16 + 9 = 233, the single byte 0xE9; the charset step makes a character
        // of it.
        out.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// Valid UTF-8 bytes of the value, converted when the property names another charset.
QByteArray utf8(QByteArray bytes, const VcardContentLine &content, const DefaultCharset *fallback)
{
    const QList<QByteArrayView> charsets = content.paramValues("CHARSET");
    if (charsets.isEmpty()) {
        const bool valid = isValidUtf8(bytes);
        // With `always` set, even valid UTF-8 goes on to be decoded in the fallback set.
        if (valid && !(fallback && fallback->always))
            return bytes;
        const QByteArray other = fallback ? fallback->forInvalid() : QByteArray();
        if (!other.isEmpty()) {
            bool known = true;
            if (std::optional<QString> decoded = decodeCharset(bytes, other, known)) {
                // Only a value the fallback set really changed is counted: plain "Anna" comes out
                // as the same bytes in an ASCII-based set.
                if (!valid || decoded->toUtf8() != bytes)
                    fallback->used.insert(content.line);
                return decoded->toUtf8();
            }
        }
        if (valid)
            return bytes;
        throw InputError(content.line, QStringLiteral("the value of %1 is not valid UTF-8 text (and names no "
                                                      "CHARSET; name the file's with --charset)")
                                           .arg(content.shownName()));
    }
    bool known = true;
    // A CHARSET on the property wins over the fallback, even one with `always` set; only the first
    // one named is used.
    if (std::optional<QString> decoded = decodeCharset(bytes, charsets.front(), known))
        return decoded->toUtf8();
    const QString charset = QString::fromLatin1(charsets.front());
    if (!known)
        throw InputError(content.line, QStringLiteral("the character set \"%1\" is not known").arg(charset));
    throw InputError(content.line,
                     QStringLiteral("the value of %1 is not valid %2 text").arg(content.shownName(), charset));
}

// The value's bytes with its transfer encoding undone.
QByteArray transferDecoded(const VcardContentLine &content)
{
    const QList<QByteArrayView> encodings = content.paramValues("ENCODING");
    // Nothing to undo: the array points at the line's own bytes without a copy, and utf8 may hand
    // it on as it is, so those bytes must outlive the result.
    if (encodings.isEmpty() || encodings.front().compare("8BIT", Qt::CaseInsensitive) == 0
        || encodings.front().compare("7BIT", Qt::CaseInsensitive) == 0)
        return QByteArray::fromRawData(content.value.data(), content.value.size());
    const QByteArrayView encoding = encodings.front();
    if (encoding.compare("QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0)
        return fromQuotedPrintable(content.value, content.line);
    if (encoding.compare("BASE64", Qt::CaseInsensitive) == 0 || encoding.compare("B", Qt::CaseInsensitive) == 0) {
        // 2.1 folds base64 with white space that the unfolding kept.
        QByteArray compact = content.value.toByteArray();
        // The white space has to go first, since the strict decoding below stops at any character
        // outside the base64 alphabet.
        compact.replace(' ', QByteArray()).replace('\t', QByteArray());
        auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw InputError(content.line,
                             QStringLiteral("the base64 value of %1 is not valid").arg(content.shownName()));
        return *decoded;
    }
    throw InputError(content.line,
                     QStringLiteral("the encoding \"%1\" is not known")
                         .arg(QString::fromLatin1(encoding.first(std::min<qsizetype>(40, encoding.size())))));
}

} // namespace

QByteArray decodedValue(const VcardContentLine &content, const DefaultCharset *fallback)
{
    return utf8(transferDecoded(content), content, fallback);
}

QByteArray mendedValue(const VcardContentLine &content, const DefaultCharset &fallback)
{
    // Outside the try: a broken or unknown transfer encoding still throws, and only a charset
    // failure is mended.
    const QByteArray bytes = transferDecoded(content);
    try {
        return utf8(bytes, content, &fallback);
    } catch (const InputError &error) {
        fallback.mended.emplace_back(content.line, error.reason());
    }
    // A character cut in half, or bytes of no set tried: each bad byte is U+FFFD, in the named
    // set when Qt knows it, else as UTF-8.
    const QList<QByteArrayView> charsets = content.paramValues("CHARSET");
    if (!charsets.isEmpty()) {
        // The name is copied because the decoder wants it null-terminated, which a view does not
        // promise.
        QStringDecoder decoder(charsets.front().toByteArray().constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid())
            return QString(decoder.decode(bytes)).toUtf8();
    }
    return QString::fromUtf8(bytes).toUtf8();
}

// The parts are views into `value`, still escaped: "a\;b;c" gives "a\;b" and "c". An empty value
// gives one empty part.
QList<QByteArrayView> valueComponents(QByteArrayView value)
{
    QList<QByteArrayView> parts;
    parts.reserve(8); // ADR's seven and one more, so the list grows once at most
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i; // whatever follows is escaped, a semicolon too
        } else if (value[i] == ';') {
            parts.append(value.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(value.sliced(start));
    return parts;
}

// One pass from left to right, so an escaped backslash followed by "n" gives a backslash and an
// "n", not a line break.
QString unescapedText(QByteArrayView value, VcardVersion version)
{
    // The bytes are valid UTF-8 and the escapes are ASCII, so they never fall inside a character.
    if (!value.contains('\\'))
        return decodeUtf8(value).value_or(QString());
    QByteArray text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            text.append(c);
            continue;
        }
        const char next = value[i + 1];
        // In 2.1 a comma needs no escape: "a\,b" stays as it is there, and becomes "a,b" in 3.0
        // and 4.0.
        if (next == ';' || next == '\\' || (version != VcardVersion::V21 && next == ',')) {
            text.append(next);
            ++i;
        } else if (version != VcardVersion::V21 && (next == 'n' || next == 'N')) {
            text.append('\n');
            ++i;
        } else {
            // An unknown escape keeps its backslash, and the next round reads the character after
            // it as usual: 2.1's "C:\new" is unchanged.
            text.append(c);
        }
    }
    return decodeUtf8(text).value_or(QString());
}
