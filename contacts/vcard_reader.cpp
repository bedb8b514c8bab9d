// The file is read a card at a time: the lines from BEGIN:VCARD to END:VCARD are found first,
// with the card's VERSION among them, since the version decides how the lines unfold:
//
//   4.0, 3.0  a line that begins with a space or tab continues the one before; unfolding
//             removes the line break and that one character (RFC 6350 3.2, RFC 2426 2.6)
//   2.1       the same, but the white space stays (RFC 822 folding); a quoted-printable value
//             that ends in "=" goes on at the start of the next line (a soft line break)
//
// Lines end with CRLF or, as files saved on Unix have it, LF alone. Empty lines are skipped.
#include "contacts/vcard_reader.h"

#include "contacts/charset_text.h"
#include "contacts/input_charset.h"
#include "contacts/input_error.h"
#include "contacts/vcard_card_property.h"
#include "contacts/vcard_plain_card.h"
#include "contacts/vcard_value.h"

#include <array>
#include <optional>
#include <utility>

namespace {

struct PhysicalLine {
    qsizetype start = 0;
    qsizetype size = 0;
};

std::vector<PhysicalLine> splitLines(const QByteArray &bytes)
{
    std::vector<PhysicalLine> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        if (end > start && bytes[end - 1] == '\r')
            --end;
        lines.push_back({start, end - start});
        if (end - start > kMaxVcardLineBytes)
            throw InputError(static_cast<qsizetype>(lines.size()),
                             QStringLiteral("the line is longer than %1 bytes").arg(kMaxVcardLineBytes));
        start = next;
    }
    return lines;
}

bool isFolded(const QByteArray &bytes, const PhysicalLine &line)
{
    return line.size > 0 && (bytes[line.start] == ' ' || bytes[line.start] == '\t');
}

// "BEGIN:VCARD" and the like, in any letter case, with no group or parameters.
bool isMarker(const QByteArray &bytes, const PhysicalLine &line, const char *marker)
{
    const QByteArrayView text(bytes.constData() + line.start, line.size);
    return text.trimmed().compare(marker, Qt::CaseInsensitive) == 0;
}

std::optional<VcardVersion> versionNamed(QByteArrayView text)
{
    if (text == "2.1")
        return VcardVersion::V21;
    if (text == "3.0")
        return VcardVersion::V30;
    if (text == "4.0")
        return VcardVersion::V40;
    return std::nullopt;
}

// True when the line's parameters, before its first colon, ask for quoted-printable.
bool isQuotedPrintable(const QByteArray &logical)
{
    const qsizetype colon = logical.indexOf(':');
    return logical.left(colon < 0 ? logical.size() : colon).toUpper().contains("QUOTED-PRINTABLE");
}

// True when `text` ends in a backslash that no other backslash escapes.
bool endsInLoneBackslash(const QByteArray &text)
{
    qsizetype count = 0;
    while (count < text.size() && text[text.size() - 1 - count] == '\\')
        ++count;
    return count % 2 == 1;
}

bool isNameByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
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
    while (i < text.size() && isNameByte(text[i]))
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

class CardReader {
public:
    CardReader(const QByteArray &bytes, const std::vector<PhysicalLine> &lines, const DefaultCharset &fallback)
        : bytes_(bytes)
        , lines_(lines)
        , fallback_(fallback)
    {
    }

    // Reads the card whose BEGIN:VCARD is at index `begin` into `card`, or into `plain` when it
    // holds no more than its fields (vcard_plain_card.h); returns the index after its END.
    std::size_t read(std::size_t begin, Card &card, std::optional<PlainCard> &plain);

private:
    QByteArray lineText(std::size_t index) const { return bytes_.mid(lines_[index].start, lines_[index].size); }
    qsizetype lineNumber(std::size_t index) const { return static_cast<qsizetype>(index) + 1; }
    std::size_t findEnd(std::size_t begin, std::optional<VcardVersion> &version) const;
    std::vector<VcardContentLine> unfold(std::size_t first, std::size_t end, VcardVersion version) const;
    void check(const std::vector<VcardContentLine> &content, VcardVersion version) const;

    const QByteArray &bytes_;
    const std::vector<PhysicalLine> &lines_;
    const DefaultCharset &fallback_;
};

std::size_t CardReader::findEnd(std::size_t begin, std::optional<VcardVersion> &version) const
{
    for (std::size_t i = begin + 1; i < lines_.size(); ++i) {
        const PhysicalLine &line = lines_[i];
        if (isFolded(bytes_, line))
            continue;
        if (isMarker(bytes_, line, "END:VCARD"))
            return i;
        if (isMarker(bytes_, line, "BEGIN:VCARD"))
            throw InputError(lineNumber(i), QStringLiteral("a vCard begins inside another one (the one on line %1 "
                                                           "has no END:VCARD before it)")
                                                .arg(lineNumber(begin)));
        const QByteArrayView text(bytes_.constData() + line.start, line.size);
        if (text.size() > 8 && QByteArrayView(text.data(), 8).compare("VERSION:", Qt::CaseInsensitive) == 0) {
            const std::optional<VcardVersion> named = versionNamed(text.sliced(8).trimmed());
            if (!named)
                throw InputError(
                    lineNumber(i),
                    QStringLiteral("the vCard version \"%1\" is not read (2.1, 3.0 and "
                                   "4.0 are)")
                        .arg(QString::fromUtf8(text.sliced(8).first(std::min<qsizetype>(20, text.size() - 8)))));
            if (version && *version != *named)
                throw InputError(lineNumber(i), QStringLiteral("the vCard names two versions"));
            version = named;
        }
    }
    throw InputError(lineNumber(begin), QStringLiteral("the vCard that begins here has no END:VCARD"));
}

std::vector<VcardContentLine> CardReader::unfold(std::size_t first, std::size_t end, VcardVersion version) const
{
    std::vector<VcardContentLine> content;
    content.reserve(end - first);
    QByteArray logical;
    std::size_t logicalStart = 0;
    bool open = false;
    bool softBreaks = false;
    auto flush = [&]() {
        if (open)
            content.push_back(parseContentLine(logical, lineNumber(logicalStart)));
        open = false;
    };
    for (std::size_t i = first; i < end; ++i) {
        const PhysicalLine &line = lines_[i];
        const QByteArrayView text(bytes_.constData() + line.start, line.size);
        // A soft line break (in 3.0 and 4.0 a fold wins over it: the writer may fold right after
        // a "="), or a 2.1 value that phones continue on the next line after a backslash.
        const bool softBreak =
            open && softBreaks && logical.endsWith('=') && (version == VcardVersion::V21 || !isFolded(bytes_, line));
        const bool continued = open && version == VcardVersion::V21 && endsInLoneBackslash(logical) && line.size > 0
                               && !isFolded(bytes_, line) && !startsContentLine(text);
        if (softBreak || continued) {
            logical.chop(1);
            logical.append(text);
        } else if (isFolded(bytes_, line)) {
            if (!open)
                throw InputError(lineNumber(i), QStringLiteral("a folded line continues no line before it"));
            logical.append(version == VcardVersion::V21 ? text : text.sliced(1));
        } else {
            flush();
            if (line.size == 0)
                continue;
            // Most lines are not folded: they are read in place, with no copy.
            logical = QByteArray::fromRawData(text.data(), text.size());
            logicalStart = i;
            open = true;
            softBreaks = isQuotedPrintable(logical);
            continue;
        }
        if (logical.size() > kMaxVcardLineBytes)
            throw InputError(lineNumber(logicalStart),
                             QStringLiteral("the unfolded line is longer than %1 bytes").arg(kMaxVcardLineBytes));
    }
    flush();
    return content;
}

// A property's rank for "preferred": PREF=1 (4.0) or TYPE=pref (3.0, 2.1) first, unmarked last.
int preference(const VcardContentLine &content)
{
    constexpr int kUnmarked = 101;
    int rank = content.hasParamValue("TYPE", "PREF") ? 1 : kUnmarked;
    for (const QByteArrayView value : content.paramValues("PREF")) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 1 || n > 100)
            throw InputError(content.line, QStringLiteral("PREF must be a number from 1 to 100"));
        rank = std::min(rank, n);
    }
    return rank;
}

// The kept text: line breaks as LF, and no other control character, which no box can show.
QString keptText(const QString &text, const VcardContentLine &content)
{
    QString kept = text;
    if (kept.contains(u'\r'))
        kept.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QChar c : std::as_const(kept)) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0x7F)
            throw InputError(content.line, QStringLiteral("the value of %1 holds the control character U+%2")
                                               .arg(content.shownName())
                                               .arg(u, 4, 16, QChar(u'0')));
    }
    return kept;
}

// The components `wanted` of a structured value of at most `most` components.
template <std::size_t N>
std::array<QString, N> structured(const VcardContentLine &content, VcardVersion version, qsizetype most,
                                  const std::array<qsizetype, N> &wanted, const DefaultCharset &fallback)
{
    const QByteArray value = decodedValue(content, &fallback);
    const QList<QByteArrayView> parts = valueComponents(value);
    if (parts.size() > most)
        throw InputError(content.line, QStringLiteral("%1 has %2 parts separated by \";\", more than its %3")
                                           .arg(content.shownName())
                                           .arg(parts.size())
                                           .arg(most));
    std::array<QString, N> texts;
    for (std::size_t i = 0; i < N; ++i) {
        if (wanted[i] < parts.size())
            texts[i] = keptText(unescapedText(parts[wanted[i]], version), content);
    }
    return texts;
}

// The five fields' properties are read strictly: the parts they have, PREF, no control
// character; every other value must decode as text in its charset.
void CardReader::check(const std::vector<VcardContentLine> &content, VcardVersion version) const
{
    for (const VcardContentLine &line : content) {
        if (line.is("BEGIN"))
            throw InputError(line.line, QStringLiteral("a vCard begins inside another one"));
        if (line.is("END"))
            throw InputError(line.line, QStringLiteral("an END inside the vCard ends nothing (END:VCARD ends it)"));
        if (line.is("FN")) {
            (void)keptText(unescapedText(decodedValue(line, &fallback_), version), line);
        } else if (line.is("N")) {
            (void)structured<5>(line, version, 5, {0, 1, 2, 3, 4}, fallback_);
        } else if (line.is("ADR")) {
            (void)preference(line);
            (void)structured<7>(line, version, 7, {0, 1, 2, 3, 4, 5, 6}, fallback_);
        } else if (line.hasParamValue("ENCODING", "B") || line.hasParamValue("ENCODING", "BASE64")) {
            if (!isValidUtf8(line.value)) // pictures and keys: only their letters are checked
                throw InputError(line.line, QStringLiteral("the line is not valid UTF-8 text"));
        } else {
            (void)decodedValue(line, &fallback_);
        }
    }
}

std::size_t CardReader::read(std::size_t begin, Card &card, std::optional<PlainCard> &plain)
{
    std::optional<VcardVersion> version;
    const std::size_t end = findEnd(begin, version);
    if (!version)
        throw InputError(lineNumber(begin), QStringLiteral("the vCard that begins here has no VERSION"));
    const std::vector<VcardContentLine> content = unfold(begin + 1, end, *version);
    plain = plainCardOf(content, *version, fallback_);
    if (plain)
        return end + 1;
    check(content, *version);
    card.properties.clear();
    card.properties.reserve(content.size());
    for (const VcardContentLine &line : content) {
        if (!line.is("VERSION"))
            card.properties.push_back(cardPropertyOf(line, *version, fallback_));
    }
    return end + 1;
}

// The line after `begin` where the next card begins, or the end.
std::size_t nextBegin(const QByteArray &bytes, const std::vector<PhysicalLine> &lines, std::size_t begin)
{
    std::size_t i = begin + 1;
    while (i < lines.size() && !isMarker(bytes, lines[i], "BEGIN:VCARD"))
        ++i;
    return i;
}

} // namespace

ContactsRead readVcardFile(const QByteArray &file, const ReadOptions &options)
{
    ContactsRead read;
    DefaultCharset fallback;
    QByteArray bytes = file;
    QString marked;
    if (std::optional<QByteArray> text = utf8OfMarkedFile(file, marked)) {
        bytes = *text;
        read.report.charset = {marked, false, false};
    } else {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        if (!options.charset.isEmpty()) {
            fallback.name = options.charset;
            fallback.always = true;
            read.report.charset = {QString::fromLatin1(options.charset), false, false};
        } else {
            fallback.file = &bytes;
        }
    }
    const std::vector<PhysicalLine> lines = splitLines(bytes);
    CardReader reader(bytes, lines, fallback);
    std::size_t i = 0;
    while (i < lines.size()) {
        if (lines[i].size == 0) {
            ++i;
            continue;
        }
        try {
            // A line that begins with a space continues the line before it: outside a card there is none.
            if (isFolded(bytes, lines[i]))
                throw InputError(static_cast<qsizetype>(i) + 1,
                                 QStringLiteral("a folded line continues no line before it; expected BEGIN:VCARD"));
            if (!isMarker(bytes, lines[i], "BEGIN:VCARD"))
                throw InputError(static_cast<qsizetype>(i) + 1, QStringLiteral("expected BEGIN:VCARD"));
            Card card;
            std::optional<PlainCard> plain;
            const std::size_t after = reader.read(i, card, plain);
            if (plain)
                read.addPlain(std::move(plain->values), plain->named, plain->address);
            else
                read.addCard(std::move(card), static_cast<qsizetype>(i) + 1);
            i = after;
        } catch (const InputError &error) {
            if (!options.skipBad)
                throw;
            read.report.skipped.push_back({error.line(), error.reason()});
            i = nextBegin(bytes, lines, i);
        }
    }
    if (fallback.told)
        read.report.charset = *fallback.told;
    read.report.valuesInCodePage = static_cast<int>(fallback.used.size());
    return read;
}

std::vector<EntryValues> readVcards(const QByteArray &bytes)
{
    return readVcardFile(bytes, {}).entries;
}
