// The file is read a card at a time: the lines from BEGIN:VCARD to END:VCARD are found first,
// with the card's VERSION among them, since the version decides how the lines unfold
// (vcard_content_line.h).
#include "contacts/vcard_reader.h"

#include "contacts/charset_text.h"
#include "contacts/input_charset.h"
#include "contacts/input_error.h"
#include "contacts/vcard_card_property.h"
#include "contacts/vcard_plain_card.h"
#include "contacts/vcard_value.h"

#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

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
    void check(const std::vector<VcardContentLine> &content) const;

    const QByteArray &bytes_;
    const std::vector<PhysicalLine> &lines_;
    const DefaultCharset &fallback_;
};

std::size_t CardReader::findEnd(std::size_t begin, std::optional<VcardVersion> &version) const
{
    for (std::size_t i = begin + 1; i < lines_.size(); ++i) {
        const PhysicalLine &line = lines_[i];
        if (line.size == 0 || isFoldedLine(bytes_, line))
            continue;
        // Every line of every card is looked at: one that begins with a letter other than the
        // first of END, BEGIN and VERSION is settled by it.
        const char first = static_cast<char>(bytes_[line.start] | 0x20);
        if (first >= 'a' && first <= 'z' && first != 'e' && first != 'b' && first != 'v')
            continue;
        if (isMarkerLine(bytes_, line, "END:VCARD"))
            return i;
        if (isMarkerLine(bytes_, line, "BEGIN:VCARD"))
            throw InputError(lineNumber(i), QStringLiteral("a vCard begins inside another one (the one on line %1 "
                                                           "has no END:VCARD before it)")
                                                .arg(lineNumber(begin)));
        const QByteArrayView text(bytes_.constData() + line.start, line.size);
        if (text.size() > 8 && QByteArrayView(text.data(), 8).compare("VERSION:", Qt::CaseInsensitive) == 0) {
            const std::optional<VcardVersion> named = vcardVersionNamed(text.sliced(8).trimmed());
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

// PREF must be a number from 1 to 100; which property is preferred, Card::preferred says.
void checkPref(const VcardContentLine &content)
{
    for (const QByteArrayView value : content.paramValues("PREF")) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 1 || n > 100)
            throw InputError(content.line, QStringLiteral("PREF must be a number from 1 to 100"));
    }
}

// The fields' text is refused for a control character other than tab and line feed, which no
// box can show; a CR becomes a line break. Looked for in the decoded bytes: an escape gives no
// control character but "\n"'s line feed, and no byte of a longer UTF-8 character is one.
void checkShownText(QByteArrayView decoded, const VcardContentLine &content)
{
    for (const char c : decoded) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F)
            throw InputError(content.line, QStringLiteral("the value of %1 holds the control character U+%2")
                                               .arg(content.shownName())
                                               .arg(u, 4, 16, QChar(u'0')));
    }
}

// A structured value of at most `most` components, its text checked as checkShownText checks.
void checkStructured(const VcardContentLine &content, qsizetype most, const DefaultCharset &fallback)
{
    const QByteArray value = decodedValue(content, &fallback);
    qsizetype parts = 1;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\')
            ++i; // whatever follows is escaped, a semicolon too
        else if (value[i] == ';')
            ++parts;
    }
    if (parts > most)
        throw InputError(content.line, QStringLiteral("%1 has %2 parts separated by \";\", more than its %3")
                                           .arg(content.shownName())
                                           .arg(parts)
                                           .arg(most));
    checkShownText(value, content);
}

// The five fields' properties are read strictly: the parts they have, PREF, no control
// character; every other value must decode as text in its charset.
void CardReader::check(const std::vector<VcardContentLine> &content) const
{
    for (const VcardContentLine &line : content) {
        if (line.is("BEGIN"))
            throw InputError(line.line, QStringLiteral("a vCard begins inside another one"));
        if (line.is("END"))
            throw InputError(line.line, QStringLiteral("an END inside the vCard ends nothing (END:VCARD ends it)"));
        if (line.is("FN")) {
            checkShownText(decodedValue(line, &fallback_), line);
        } else if (line.is("N")) {
            checkStructured(line, 5, fallback_);
        } else if (line.is("ADR")) {
            checkPref(line);
            checkStructured(line, 7, fallback_);
        } else if (line.hasParamValue("ENCODING", "B") || line.hasParamValue("ENCODING", "BASE64")) {
            if (!isValidUtf8(line.value)) // pictures and keys: only their letters are checked
                throw InputError(line.line, QStringLiteral("the line is not valid UTF-8 text"));
        }
        // Any other value is decoded as its property is made; a bad character set is mended there.
    }
}

std::size_t CardReader::read(std::size_t begin, Card &card, std::optional<PlainCard> &plain)
{
    std::optional<VcardVersion> version;
    const std::size_t end = findEnd(begin, version);
    if (!version)
        throw InputError(lineNumber(begin), QStringLiteral("the vCard that begins here has no VERSION"));
    plain = plainCardOf(bytes_, lines_, begin + 1, end, *version, fallback_);
    if (plain)
        return end + 1;
    const std::vector<VcardContentLine> content = unfoldedLines(bytes_, lines_, begin + 1, end, *version);
    check(content);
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
    while (i < lines.size() && !isMarkerLine(bytes, lines[i], "BEGIN:VCARD"))
        ++i;
    return i;
}

// The names of the properties that cards kept as written, counted as the file's bytes and told
// to the report once at the end: most cards repeat the same few names.
class KeptNameCounts {
public:
    void add(QByteArrayView name) { ++counts_[std::string_view(name.data(), static_cast<std::size_t>(name.size()))]; }
    void addTo(ContactsRead &read) const
    {
        for (const auto &[name, count] : counts_)
            read.countKept(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())), count);
    }

private:
    std::unordered_map<std::string_view, int> counts_;
};

} // namespace

ContactsRead readVcardFile(const QByteArray &file, const ReadOptions &options)
{
    ContactsRead read;
    DefaultCharset fallback;
    fallback.mend = true;
    QByteArray bytes = file;
    if (std::optional<QByteArray> text = utf8OfUnicodeFile(file, read.report.charset)) {
        bytes = *text;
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
    const std::vector<PhysicalLine> lines = physicalLines(bytes);
    CardReader reader(bytes, lines, fallback);
    KeptNameCounts keptNames;
    std::size_t i = 0;
    while (i < lines.size()) {
        if (lines[i].size == 0) {
            ++i;
            continue;
        }
        try {
            // A line that begins with a space continues the line before it: outside a card there is none.
            if (isFoldedLine(bytes, lines[i]))
                throw InputError(static_cast<qsizetype>(i) + 1,
                                 QStringLiteral("a folded line continues no line before it; expected BEGIN:VCARD"));
            if (!isMarkerLine(bytes, lines[i], "BEGIN:VCARD"))
                throw InputError(static_cast<qsizetype>(i) + 1, QStringLiteral("expected BEGIN:VCARD"));
            Card card;
            std::optional<PlainCard> plain;
            const std::size_t after = reader.read(i, card, plain);
            if (plain && !plain->card.isEmpty()) {
                for (const QByteArrayView name : plain->keptNames)
                    keptNames.add(name);
                read.addPlain(std::move(plain->values), plain->named, plain->address, QString::fromUtf8(plain->card));
            } else if (plain) {
                read.addPlain(std::move(plain->values), plain->named, plain->address);
            } else {
                read.addCard(std::move(card), static_cast<qsizetype>(i) + 1);
            }
            i = after;
        } catch (const InputError &error) {
            if (!options.skipBad)
                throw;
            read.report.skipped.push_back({error.line(), error.reason()});
            i = nextBegin(bytes, lines, i);
        }
    }
    keptNames.addTo(read);
    if (fallback.told)
        read.report.charset = *fallback.told;
    read.report.valuesInCodePage = static_cast<int>(fallback.used.size());
    for (const auto &[line, reason] : fallback.mended)
        read.report.mended.push_back({line, reason});
    return read;
}

std::vector<EntryValues> readVcards(const QByteArray &bytes)
{
    return readVcardFile(bytes, {}).entries;
}
