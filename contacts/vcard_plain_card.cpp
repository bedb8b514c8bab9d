#include "contacts/vcard_plain_card.h"

#include "contacts/card.h"
#include "contacts/charset_text.h"
#include "contacts/vcard_verbatim_line.h"

#include <array>
#include <cstring>

namespace {

// What a byte of a canonical value may be: most are plain text, which one look into a table
// tells, since every byte of every plain card passes here.
enum CanonicalByte : unsigned char { kText, kRefused, kEscape, kSeparator };

constexpr std::array<CanonicalByte, 256> canonicalBytes()
{
    std::array<CanonicalByte, 256> bytes{};
    for (int c = 0; c < 256; ++c) {
        const bool refused = c == ',' || (c < 0x20 && c != '\t') || c == 0x7F;
        bytes[static_cast<std::size_t>(c)] = refused ? kRefused : c == '\\' ? kEscape : c == ';' ? kSeparator : kText;
    }
    return bytes;
}

constexpr std::array<CanonicalByte, 256> kCanonicalBytes = canonicalBytes();

// The escapes cardOfEntry writes: a backslash, a comma, a semicolon, a line break.
bool isCanonicalEscape(char c)
{
    return c == '\\' || c == ',' || c == ';' || c == 'n';
}

// True when `raw` is the text cardOfEntry writes for its own unescaping: every comma,
// semicolon and backslash escaped, line breaks as "\n", no other escape and no control character.
bool isCanonical(QByteArrayView raw)
{
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const CanonicalByte kind = kCanonicalBytes[static_cast<unsigned char>(raw[i])];
        if (kind == kText)
            continue;
        if (kind != kEscape || i + 1 == raw.size() || !isCanonicalEscape(raw[++i]))
            return false;
    }
    return true;
}

// The components of a canonical structured value, each with whether it holds an escape.
template <std::size_t Count>
struct CanonicalParts {
    std::array<QByteArrayView, Count> parts;
    std::array<bool, Count> escaped{};
};

// The components, or nothing when `raw` has not `Count` of them or one is not canonical (as
// isCanonical tells). Split and checked in place in one pass: this runs for every card of a
// large file.
template <std::size_t Count>
std::optional<CanonicalParts<Count>> canonicalParts(QByteArrayView raw)
{
    CanonicalParts<Count> split;
    std::size_t count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const CanonicalByte kind = kCanonicalBytes[static_cast<unsigned char>(raw[i])];
        if (kind == kText)
            continue;
        if (kind == kSeparator) {
            if (count + 1 == Count)
                return std::nullopt; // more components than the value has
            split.parts[count++] = raw.sliced(start, i - start);
            start = i + 1;
        } else if (kind == kEscape && i + 1 < raw.size() && isCanonicalEscape(raw[i + 1])) {
            split.escaped[count] = true;
            ++i;
        } else {
            return std::nullopt;
        }
    }
    if (count != Count - 1)
        return std::nullopt;
    split.parts[count] = raw.sliced(start);
    return split;
}

// A component as text: one without an escape is its bytes, valid UTF-8, as they are.
template <std::size_t Count>
QString componentText(const CanonicalParts<Count> &split, std::size_t part, VcardVersion version)
{
    if (!split.escaped[part])
        return decodeUtf8(split.parts[part]).value_or(QString());
    return unescapedText(split.parts[part], version);
}

// The value of a line that is `name` followed by ":", exactly so: no group, no parameters.
std::optional<QByteArrayView> plainValue(QByteArrayView line, QByteArrayView name)
{
    if (line.size() <= name.size() || line[name.size()] != ':' || !line.startsWith(name))
        return std::nullopt;
    return line.sliced(name.size() + 1);
}

// The value of a plain line as valid UTF-8: its own bytes, uncopied, when they are; otherwise
// decoded as the whole way decodes the content line, in the set the file's bytes tell, unless
// the card is kept: its lines are then copied as they are, which only valid UTF-8 may be.
std::optional<QByteArray> plainDecoded(const QByteArray &bytes, const std::vector<PhysicalLine> &lines,
                                       const PhysicalLine *line, const DefaultCharset &fallback, bool kept)
{
    const QByteArrayView text(bytes.constData() + line->start, line->size);
    const QByteArrayView value = text.sliced(text.indexOf(':') + 1);
    if (isValidUtf8(value))
        return QByteArray::fromRawData(value.data(), value.size());
    if (kept)
        return std::nullopt;
    const qsizetype number = static_cast<qsizetype>(line - lines.data()) + 1;
    return decodedValue(parseContentLine(QByteArray::fromRawData(text.data(), text.size()), number), &fallback);
}

// The card the whole way keeps for such a card: every line but VERSION as it is, folded as
// Card::text() folds.
QByteArray keptCardText(const QByteArray &bytes, const std::vector<PhysicalLine> &lines, std::size_t first,
                        std::size_t end)
{
    static constexpr QByteArrayView kBegin("BEGIN:VCARD\r\nVERSION:4.0\r\n");
    static constexpr QByteArrayView kEnd("END:VCARD\r\n");
    // The lines are copied with memcpy into room made once: a card is written for every entry.
    QByteArray text(kBegin.size() + kEnd.size() + (lines[end].start - lines[first].start) * 2, Qt::Uninitialized);
    char *to = text.data();
    const auto put = [&to](QByteArrayView piece) {
        std::memcpy(to, piece.data(), static_cast<std::size_t>(piece.size()));
        to += piece.size();
    };
    put(kBegin);
    for (std::size_t i = first; i < end; ++i) {
        const QByteArrayView line(bytes.constData() + lines[i].start, lines[i].size);
        if (line.isEmpty() || plainValue(line, "VERSION"))
            continue;
        if (line.size() > kCardFoldOctets) {
            // Folded into a piece of its own; each fold adds three bytes to at most 74, which the
            // room made above (twice the lines) holds.
            QByteArray folded;
            appendFoldedCardLine(folded, QByteArray::fromRawData(line.data(), line.size()));
            put(folded);
        } else {
            put(line);
            put("\r\n");
        }
    }
    put(kEnd);
    text.truncate(to - text.constData());
    return text;
}

} // namespace

std::optional<PlainCard> plainCardOf(const QByteArray &bytes, const std::vector<PhysicalLine> &lines, std::size_t first,
                                     std::size_t end, VcardVersion version, const DefaultCharset &fallback)
{
    if (version == VcardVersion::V21 || fallback.always)
        return std::nullopt;
    // VERSION, FN, N and ADR, in cardOfEntry's order; VERSION may stand anywhere, and so may the
    // lines kept as they are written. A folded line or any other takes the whole way, which
    // unfolds and splits the lines by the grammar.
    const PhysicalLine *found[3] = {nullptr, nullptr, nullptr};
    std::size_t next = 0;
    static constexpr QByteArrayView kNames[3] = {"FN", "N", "ADR"};
    QVarLengthArray<QByteArrayView, 8> keptNames;
    for (std::size_t i = first; i < end; ++i) {
        if (lines[i].size == 0)
            continue;
        if (isFoldedLine(bytes, lines[i]))
            return std::nullopt;
        const QByteArrayView text(bytes.constData() + lines[i].start, lines[i].size);
        if (plainValue(text, "VERSION"))
            continue;
        std::size_t field = next;
        while (field < 3 && !plainValue(text, kNames[field]))
            ++field;
        if (field < 3) {
            found[field] = &lines[i];
            next = field + 1;
            continue;
        }
        const std::optional<QByteArrayView> kept = verbatimLineName(text, version);
        if (!kept)
            return std::nullopt;
        keptNames.append(*kept);
    }
    if (!found[0] || !found[1])
        return std::nullopt;
    const bool keptCard = !keptNames.isEmpty();
    const std::optional<QByteArray> fn = plainDecoded(bytes, lines, found[0], fallback, keptCard);
    const std::optional<QByteArray> n = plainDecoded(bytes, lines, found[1], fallback, keptCard);
    if (!fn || !n)
        return std::nullopt;
    const std::optional<CanonicalParts<5>> name = canonicalParts<5>(*n);
    if (!name || !name->parts[2].isEmpty() || !name->parts[3].isEmpty() || !name->parts[4].isEmpty()
        || !isCanonical(*fn))
        return std::nullopt;
    const QByteArrayView family = name->parts[0];
    const QByteArrayView given = name->parts[1];
    if (given.isEmpty() && family.isEmpty())
        return std::nullopt;
    // FN is the given and family name with a space between (or the one of them there is).
    const qsizetype gap = given.isEmpty() || family.isEmpty() ? 0 : 1;
    if (fn->size() != given.size() + gap + family.size() || !fn->startsWith(given) || !fn->endsWith(family)
        || (gap == 1 && (*fn)[given.size()] != ' '))
        return std::nullopt;
    PlainCard plain;
    plain.named = true;
    plain.values = {componentText(*name, 1, version), componentText(*name, 0, version), QString(), QString(),
                    QString()};
    if (found[2]) {
        const std::optional<QByteArray> adr = plainDecoded(bytes, lines, found[2], fallback, keptCard);
        if (!adr)
            return std::nullopt;
        const std::optional<CanonicalParts<7>> split = canonicalParts<7>(*adr);
        if (!split)
            return std::nullopt;
        const std::array<QByteArrayView, 7> &parts = split->parts;
        if (!parts[0].isEmpty() || !parts[1].isEmpty() || !parts[5].isEmpty() || !parts[6].isEmpty())
            return std::nullopt;
        if (parts[2].isEmpty() && parts[3].isEmpty() && parts[4].isEmpty())
            return std::nullopt;
        for (std::size_t f = 2; f < kFieldCount; ++f)
            plain.values[f] = componentText(*split, f, version);
        plain.address = true;
    }
    if (keptCard) {
        plain.card = keptCardText(bytes, lines, first, end);
        plain.keptNames = std::move(keptNames);
    }
    return plain;
}
