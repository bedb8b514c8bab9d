#include "contacts/vcard_content_line.h"

#include "contacts/input_error.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

// True when the line's parameters, before its first colon, ask for quoted-printable. Asked of
// every line read, so it looks without copying: most lines have no ";" before their colon.
bool isQuotedPrintable(QByteArrayView logical)
{
    static constexpr QByteArrayView kWanted("QUOTED-PRINTABLE");
    const qsizetype colon = logical.indexOf(':');
    const QByteArrayView head = logical.first(colon < 0 ? logical.size() : colon);
    for (qsizetype i = 0; i + kWanted.size() <= head.size(); ++i) {
        if ((head[i] == 'Q' || head[i] == 'q')
            && head.sliced(i, kWanted.size()).compare(kWanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// True when `text` ends in a backslash that no other backslash escapes.
bool endsInLoneBackslash(const QByteArray &text)
{
    qsizetype count = 0;
    while (count < text.size() && text[text.size() - 1 - count] == '\\')
        ++count;
    return count % 2 == 1;
}

// True when the line begins a property of its own: a property name vCard defines, or an X-
// one, or a group, before ":" or ";". After a 2.1 line's backslash anything else continues it.
bool startsContentLine(QByteArrayView text)
{
    static const char *const kNames[] = {
        "ADR",     "AGENT",        "ANNIVERSARY", "BDAY",        "BEGIN", "CALADRURI", "CALURI", "CATEGORIES",
        "CLASS",   "CLIENTPIDMAP", "EMAIL",       "END",         "FBURL", "FN",        "GENDER", "GEO",
        "IMPP",    "KEY",          "KIND",        "LABEL",       "LANG",  "LOGO",      "MAILER", "MEMBER",
        "N",       "NAME",         "NICKNAME",    "NOTE",        "ORG",   "PHOTO",     "PRODID", "PROFILE",
        "RELATED", "REV",          "ROLE",        "SORT-STRING", "SOUND", "SOURCE",    "TEL",    "TITLE",
        "TZ",      "UID",          "URL",         "VERSION",     "XML"};
    qsizetype i = 0;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    if (i == 0 || i == text.size())
        return false;
    if (text[i] == '.')
        return true;
    if (text[i] != ':' && text[i] != ';')
        return false;
    const QByteArrayView name = text.first(i);
    if (name.size() > 2 && name.first(2).compare("X-", Qt::CaseInsensitive) == 0)
        return true;
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [name](const char *known) { return name.compare(known, Qt::CaseInsensitive) == 0; });
}

} // namespace

namespace {

// Names and values compared without letter case, the sizes first, which settles most.
bool sameText(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QList<QByteArrayView> VcardContentLine::paramValues(const char *wanted) const
{
    QList<QByteArrayView> all;
    for (const VcardParam &param : params) {
        if (sameText(param.name, wanted))
            all += param.values;
    }
    return all;
}

bool VcardContentLine::hasParamValue(const char *param, const char *wanted) const
{
    // Asked for every property of every card: walks the parameters without gathering a list.
    for (const VcardParam &p : params) {
        if (!sameText(p.name, param))
            continue;
        for (const QByteArrayView v : p.values) {
            if (sameText(v, wanted))
                return true;
        }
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

std::vector<PhysicalLine> physicalLines(const QByteArray &bytes)
{
    // As many as the file has line feeds, made room for once: a file of CR alone grows its list.
    std::vector<PhysicalLine> lines;
    std::size_t feeds = 0;
    for (const char *at = bytes.constData(), *last = at + bytes.size();
         (at = static_cast<const char *>(std::memchr(at, '\n', static_cast<std::size_t>(last - at)))); ++at)
        ++feeds;
    lines.reserve(feeds + 1);
    qsizetype start = 0;
    qsizetype nextLf = -1;
    const char *data = bytes.constData();
    while (start < bytes.size()) {
        // A line ends with CR LF, LF or, as some older programs write it, CR alone; memchr finds
        // the next LF (kept until a line starts after it, so a file of CR alone is not searched
        // to its end for each line), then a CR before it, faster than a look at every byte.
        if (nextLf < start) {
            const void *lf = std::memchr(data + start, '\n', static_cast<std::size_t>(bytes.size() - start));
            nextLf = lf ? static_cast<const char *>(lf) - data : bytes.size();
        }
        qsizetype end = nextLf;
        if (const void *cr = std::memchr(data + start, '\r', static_cast<std::size_t>(end - start)))
            end = static_cast<const char *>(cr) - data;
        qsizetype next = end;
        if (next < bytes.size())
            next += data[next] == '\r' && next + 1 < bytes.size() && data[next + 1] == '\n' ? 2 : 1;
        lines.push_back({start, end - start, next});
        if (end - start > kMaxVcardLineBytes)
            throw InputError(static_cast<qsizetype>(lines.size()),
                             QStringLiteral("the line is longer than %1 bytes").arg(kMaxVcardLineBytes));
        start = next;
    }
    return lines;
}

bool isFoldedLine(const QByteArray &bytes, const PhysicalLine &line)
{
    return line.size > 0 && (bytes[line.start] == ' ' || bytes[line.start] == '\t');
}

bool isMarkerLine(const QByteArray &bytes, const PhysicalLine &line, const char *marker)
{
    const QByteArrayView wanted(marker);
    const QByteArrayView text(bytes.constData() + line.start, line.size);
    if (text.size() < wanted.size())
        return false;
    // Asked of every line: one that begins with another letter is settled by it.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const char first = lower(text.front());
    if (first >= 'a' && first <= 'z' && first != lower(wanted.front()))
        return false;
    const QByteArrayView trimmed = text.trimmed();
    if (trimmed.size() != wanted.size())
        return false;
    // The markers are upper-case letters and ":": compared a byte at a time, which for lines
    // this short beats a call into the library.
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const char c = trimmed[i];
        if (c != wanted[i] && !(c >= 'a' && c <= 'z' && static_cast<char>(c - 'a' + 'A') == wanted[i]))
            return false;
    }
    return true;
}

std::optional<VcardVersion> vcardVersionNamed(QByteArrayView text)
{
    // Some writers leave out the ".0".
    if (text == "2.1")
        return VcardVersion::V21;
    if (text == "3.0" || text == "3")
        return VcardVersion::V30;
    if (text == "4.0" || text == "4")
        return VcardVersion::V40;
    return std::nullopt;
}

std::vector<VcardContentLine> unfoldedLines(const QByteArray &bytes, const std::vector<PhysicalLine> &lines,
                                            std::size_t first, std::size_t end, VcardVersion version,
                                            std::vector<qsizetype> *refused)
{
    std::vector<VcardContentLine> content;
    content.reserve(end - first);
    QByteArray logical;
    std::size_t logicalStart = 0;
    std::size_t logicalLast = 0;
    bool open = false;
    bool softBreaks = false;
    auto flush = [&]() {
        if (open) {
            try {
                content.push_back(parseContentLine(logical, static_cast<qsizetype>(logicalStart) + 1));
                content.back().begin = lines[logicalStart].start;
                content.back().end = lines[logicalLast].next;
            } catch (const InputError &) {
                if (!refused)
                    throw;
                refused->push_back(static_cast<qsizetype>(logicalStart) + 1);
            }
        }
        open = false;
    };
    for (std::size_t i = first; i < end; ++i) {
        const PhysicalLine &line = lines[i];
        // An empty line ends nothing: a fold may follow it (mixed line ends leave one there).
        if (line.size == 0)
            continue;
        const QByteArrayView text(bytes.constData() + line.start, line.size);
        // A soft line break (in 3.0 and 4.0 a fold wins over it: the writer may fold right after
        // a "="), or a 2.1 value that phones continue on the next line after a backslash.
        const bool softBreak =
            open && softBreaks && logical.endsWith('=') && (version == VcardVersion::V21 || !isFoldedLine(bytes, line));
        const bool continued = open && version == VcardVersion::V21 && endsInLoneBackslash(logical) && line.size > 0
                               && !isFoldedLine(bytes, line) && !startsContentLine(text);
        if (softBreak || continued) {
            logical.chop(1);
            logical.append(text);
        } else if (isFoldedLine(bytes, line)) {
            if (!open && refused) {
                refused->push_back(static_cast<qsizetype>(i) + 1);
                continue;
            }
            if (!open)
                throw InputError(static_cast<qsizetype>(i) + 1,
                                 QStringLiteral("a folded line continues no line before it"));
            logical.append(version == VcardVersion::V21 ? text : text.sliced(1));
        } else {
            flush();
            // Most lines are not folded: they are read in place, with no copy.
            logical = QByteArray::fromRawData(text.data(), text.size());
            logicalStart = i;
            logicalLast = i;
            open = true;
            softBreaks = isQuotedPrintable(logical);
            continue;
        }
        logicalLast = i;
        if (logical.size() > kMaxVcardLineBytes)
            throw InputError(static_cast<qsizetype>(logicalStart) + 1,
                             QStringLiteral("the unfolded line is longer than %1 bytes").arg(kMaxVcardLineBytes));
    }
    flush();
    return content;
}
