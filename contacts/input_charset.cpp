#include "contacts/input_charset.h"

#include "contacts/charset_text.h"
#include "contacts/input_error.h"

#include <uchardet/uchardet.h>

#include <memory>

namespace {

struct Mark {
    const char *bytes;
    qsizetype size;
    const char *charset;
};

// UTF-32LE before UTF-16LE: its mark begins with UTF-16LE's.
constexpr Mark kMarks[] = {
    {"\x00\x00\xFE\xFF", 4, "UTF-32BE"},
    {"\xFF\xFE\x00\x00", 4, "UTF-32LE"},
    {"\xFE\xFF", 2, "UTF-16BE"},
    {"\xFF\xFE", 2, "UTF-16LE"},
};

struct UchardetDeleter {
    void operator()(uchardet *detector) const { uchardet_delete(detector); }
};

int nonAsciiBytes(const QByteArray &bytes)
{
    int count = 0;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            ++count;
    }
    return count;
}

// The share of the characters beyond ASCII that are letters when `bytes` are read in
// `charset`; -1 when they are not valid there.
double letterShare(const QByteArray &bytes, const QByteArray &charset)
{
    bool known = true;
    const std::optional<QString> text = decodeCharset(bytes, charset, known);
    if (!text)
        return -1;
    int beyond = 0;
    int letters = 0;
    for (const QChar c : *text) {
        if (c.unicode() < 0x80)
            continue;
        ++beyond;
        letters += c.isLetter() ? 1 : 0;
    }
    return beyond == 0 ? 0 : static_cast<double>(letters) / beyond;
}

QByteArray converted(const QByteArray &bytes, const QByteArray &charset, bool told = false)
{
    bool known = true;
    const std::optional<QString> text = decodeCharset(bytes, charset, known);
    if (!known)
        throw InputError(1, QStringLiteral("the character set \"%1\" is not known").arg(QString::fromLatin1(charset)));
    if (!text && told)
        throw InputError(1, QStringLiteral("the file is not valid UTF-8 text, nor %1 text as its bytes suggest; name "
                                           "its character set with --charset")
                                .arg(QString::fromLatin1(charset)));
    if (!text)
        throw InputError(1, QStringLiteral("the file is not valid %1 text").arg(QString::fromLatin1(charset)));
    return text->toUtf8();
}

} // namespace

std::optional<QByteArray> utf8OfMarkedFile(const QByteArray &bytes, QString &name)
{
    for (const Mark &mark : kMarks) {
        if (!bytes.startsWith(QByteArrayView(mark.bytes, mark.size)))
            continue;
        name = QString::fromLatin1(mark.charset);
        return converted(bytes.sliced(mark.size), mark.charset);
    }
    return std::nullopt;
}

std::optional<QByteArray> utf8OfUnicodeFile(const QByteArray &bytes, InputCharset &charset)
{
    QString marked;
    if (std::optional<QByteArray> text = utf8OfMarkedFile(bytes, marked)) {
        charset = {marked, false, false};
        return text;
    }
    // Text of a contact file is mostly ASCII: in UTF-16 every other byte is then a zero, the
    // second of each pair in little-endian, the first in big-endian. Text in an 8-bit set or
    // UTF-8 holds no zero byte at all.
    if (bytes.size() < 2 || bytes.size() % 2 != 0 || !bytes.contains('\0'))
        return std::nullopt;
    const qsizetype pairs = std::min<qsizetype>(bytes.size(), 4096) / 2;
    qsizetype firstZero = 0;
    qsizetype secondZero = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        firstZero += bytes[2 * i] == '\0' ? 1 : 0;
        secondZero += bytes[2 * i + 1] == '\0' ? 1 : 0;
    }
    const char *set = nullptr;
    if (secondZero * 3 >= pairs && firstZero * 4 < secondZero)
        set = "UTF-16LE";
    else if (firstZero * 3 >= pairs && secondZero * 4 < firstZero)
        set = "UTF-16BE";
    if (!set)
        return std::nullopt;
    charset = {QString::fromLatin1(set), true, false};
    return converted(bytes, set);
}

InputCharset detectedCodePage(const QByteArray &bytes)
{
    const std::unique_ptr<uchardet, UchardetDeleter> detector(uchardet_new());
    QByteArray told;
    if (detector
        && uchardet_handle_data(detector.get(), bytes.constData(), static_cast<std::size_t>(bytes.size())) == 0) {
        uchardet_data_end(detector.get());
        told = QByteArray(uchardet_get_charset(detector.get())).toUpper();
    }
    // ISO-8859-1 files are written by programs that mean Windows-1252, which holds it whole.
    if (told == "ISO-8859-1")
        told = "WINDOWS-1252";
    // The detector takes some Western text for a DOS code page; of the two, the reading whose
    // characters beyond ASCII are letters more often wins.
    const double toldLetters = told.isEmpty() || told == "ASCII" ? -1 : letterShare(bytes, told);
    const double westernLetters = letterShare(bytes, "WINDOWS-1252");
    const bool western = westernLetters > toldLetters || told.isEmpty() || told == "ASCII";
    const bool sure = nonAsciiBytes(bytes) >= kSureNonAscii && std::max(toldLetters, westernLetters) >= 0;
    return {western ? QStringLiteral("WINDOWS-1252") : QString::fromLatin1(told), true, !sure};
}

QByteArray utf8OfFile(const QByteArray &bytes, const QByteArray &named, InputCharset &charset)
{
    if (std::optional<QByteArray> text = utf8OfUnicodeFile(bytes, charset))
        return *text;
    QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    if (!named.isEmpty()) {
        charset = {QString::fromLatin1(named), false, false};
        return converted(body, named);
    }
    if (isValidUtf8(body)) {
        charset = {};
        return body;
    }
    charset = detectedCodePage(body);
    return converted(body, charset.name.toLatin1(), true);
}
