#include "contacts/charset_text.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

namespace {

bool isAsciiName(QByteArrayView charset)
{
    return charset.compare("US-ASCII", Qt::CaseInsensitive) == 0 || charset.compare("ASCII", Qt::CaseInsensitive) == 0;
}

bool isUtf8Name(QByteArrayView charset)
{
    return charset.compare("UTF-8", Qt::CaseInsensitive) == 0 || charset.compare("UTF8", Qt::CaseInsensitive) == 0;
}

// Eight bytes at a time (the high bit of any of them), then the rest: asked of every value read.
bool isAscii(QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + i, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0)
            return false;
    }
    for (; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    }
    return true;
}

// Charset names are tokens; anything else never reaches iconv_open.
bool isCharsetToken(QByteArrayView charset)
{
    if (charset.isEmpty() || charset.size() > 40)
        return false;
    for (const char c : charset) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                        || c == '_' || c == '.' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

struct IconvCloser {
    iconv_t cd;
    ~IconvCloser() { iconv_close(cd); }
};

} // namespace

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    // Stateless: a sequence cut short at the end is an error, not the start of more input.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isValidUtf8(QByteArrayView bytes)
{
    return isAscii(bytes) || decodeUtf8(bytes).has_value();
}

std::optional<QString> decodeCharset(QByteArrayView bytes, QByteArrayView charset, bool &known)
{
    known = true;
    if (isUtf8Name(charset))
        return decodeUtf8(bytes);
    if (isAsciiName(charset)) {
        if (!isAscii(bytes))
            return std::nullopt;
        return QString::fromLatin1(bytes);
    }
    if (!isCharsetToken(charset)) {
        known = false;
        return std::nullopt;
    }
    const QByteArray name = charset.toByteArray(); // iconv wants it NUL-terminated
    const iconv_t cd = iconv_open("UTF-8", name.constData());
    if (reinterpret_cast<std::intptr_t>(cd) == -1) { // iconv_open's (iconv_t)-1
        known = false;
        return std::nullopt;
    }
    const IconvCloser closer{cd};
    QByteArray in = bytes.toByteArray(); // iconv's input pointer is not const
    char *inPtr = in.data();
    std::size_t inLeft = static_cast<std::size_t>(in.size());
    QByteArray out(bytes.size() * 2 + 16, '\0');
    std::size_t used = 0;
    // The input first, then a null input, which ends a stateful set's shift sequence; a full
    // output buffer is the one error that is not the input's fault.
    bool inputDone = false;
    for (;;) {
        char *outPtr = out.data() + used;
        std::size_t outLeft = static_cast<std::size_t>(out.size()) - used;
        const std::size_t rc =
            inputDone ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft) : iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        used = static_cast<std::size_t>(outPtr - out.data());
        if (rc == static_cast<std::size_t>(-1)) {
            if (errno != E2BIG)
                return std::nullopt; // an invalid or cut-short sequence
            out.resize(out.size() * 2);
            continue;
        }
        if (inputDone)
            break;
        inputDone = true;
    }
    out.truncate(static_cast<qsizetype>(used));
    return decodeUtf8(out);
}
