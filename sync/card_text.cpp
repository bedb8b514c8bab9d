#include "sync/card_text.h"

#include "contacts/card_fields.h"

#include <QList>

#include <vector>

namespace {

// One logical line of a card and the bytes it took in the card, folds and line end included.
struct CardLine {
    // The ranges follow one another without gaps, so copying them in order gives the card back
    // byte for byte.
    qsizetype begin = 0;
    qsizetype end = 0;
    QByteArray unfolded;
};

// The eight bytes "NOTE:ab" and LF followed by the four bytes " cd" and LF become one line,
// "NOTE:abcd", with the range 0 to 12.
std::vector<CardLine> cardLines(const QByteArray &card)
{
    std::vector<CardLine> lines;
    qsizetype at = 0;
    while (at < card.size()) {
        qsizetype next = card.indexOf('\n', at);
        next = next < 0 ? card.size() : next + 1;
        QByteArray physical = card.mid(at, next - at);
        while (physical.endsWith('\n') || physical.endsWith('\r'))
            physical.chop(1);
        // A card that begins with a space has no line to continue, so that line stands on its own.
        if (!lines.empty() && (physical.startsWith(' ') || physical.startsWith('\t'))) {
            // Just the one fold character is dropped; further spaces belong to the value. Bytes
            // are joined before any decoding, so a UTF-8 character split by a fold becomes whole
            // again.
            lines.back().unfolded += physical.mid(1);
            lines.back().end = next;
        } else {
            lines.push_back({at, next, physical});
        }
        at = next;
    }
    return lines;
}

// The property's name (upper case, group left out), and where its value begins.
QByteArray nameOf(const QByteArray &line, qsizetype *valueAt = nullptr)
{
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        // A colon inside a quoted parameter does not end the head: in ADR;LABEL="a:b":;;Main St
        // the value begins after the second colon.
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // Without a colon valueAt is left untouched, so callers set it beforehand.
    if (colon < 0)
        return {};
    if (valueAt)
        *valueAt = colon + 1;
    QByteArray head = line.left(colon);
    // Parameters go before the group is looked for, so a dot inside a parameter is not taken for
    // the group's: item1.ADR;X=a.b gives ADR.
    const qsizetype semicolon = head.indexOf(';');
    if (semicolon >= 0)
        head.truncate(semicolon);
    const qsizetype dot = head.lastIndexOf('.');
    if (dot >= 0)
        head = head.mid(dot + 1);
    return head.toUpper();
}

bool isPreferred(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    const QByteArray params = line.left(colon < 0 ? line.size() : colon).toUpper();
    // Finds both TYPE=pref and PREF=1. The number is not weighed, so PREF=1 and PREF=50 count
    // alike.
    return params.contains("PREF");
}

QStringList components(const QByteArray &value)
{
    // Splits at semicolons that are not escaped and undoes the escapes on the way: a\;b;c gives
    // "a;b" and "c". Commas stay in the text, a backslash at the very end is kept, and an empty
    // value gives one empty part, so the list is never empty.
    QStringList parts;
    QString part;
    const QString text = QString::fromUtf8(value);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar n = text[++i];
            part += (n == u'n' || n == u'N') ? QChar(u'\n') : n;
        } else if (c == u';') {
            parts.append(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.append(part);
    return parts;
}

QString escaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'\\' || c == u';' || c == u',')
            out += u'\\';
        if (c == u'\n') {
            out += QStringLiteral("\\n");
            continue;
        }
        // CR is dropped because the LF of a CR LF already gives the \n; a raw CR would also break
        // the property's line.
        if (c == u'\r')
            continue;
        out += c;
    }
    return out;
}

QByteArray joined(const QStringList &parts)
{
    QStringList out;
    // Each part is escaped before joining, so the bare semicolons left are the separators that
    // components splits at.
    for (const QString &part : parts)
        out.append(escaped(part));
    return out.join(u';').toUtf8();
}

// Folds at 75 octets without splitting a UTF-8 character, ends with CRLF.
QByteArray folded(const QByteArray &line)
{
    QByteArray out;
    qsizetype width = 0;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so a fold goes only before a byte
        // that starts one: é, the bytes C3 A9, stays together.
        const bool startsCharacter = (byte & 0xC0) != 0x80;
        if (startsCharacter && width >= 74) {
            out += "\r\n ";
            // The space that opens the continuation line counts towards its width.
            width = 1;
        }
        out += c;
        ++width;
    }
    return out + "\r\n";
}

// Indexes into the lines of cardLines, -1 for a line the card does not have. They hold only for
// the same card text.
struct FieldLines {
    int n = -1;
    int fn = -1;
    int org = -1;
    int adr = -1;
    int end = -1;
};

FieldLines findFieldLines(const std::vector<CardLine> &lines)
{
    FieldLines found;
    bool adrPreferred = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QByteArray name = nameOf(lines[i].unfolded);
        const int index = static_cast<int>(i);
        if (name == "N" && found.n < 0)
            found.n = index;
        else if (name == "FN" && found.fn < 0)
            found.fn = index;
        else if (name == "ORG" && found.org < 0)
            found.org = index;
        else if (name == "ADR" && (found.adr < 0 || (!adrPreferred && isPreferred(lines[i].unfolded)))) {
            // Must be worked out before found.adr changes: an ADR already held means this line got
            // here by being preferred.
            adrPreferred = found.adr >= 0 || isPreferred(lines[i].unfolded);
            found.adr = index;
        } else if (lines[i].unfolded.trimmed().toUpper() == "END:VCARD")
            found.end = index;
    }
    return found;
}

QStringList valueParts(const CardLine &line)
{
    qsizetype at = 0;
    nameOf(line.unfolded, &at);
    return components(line.unfolded.mid(at));
}

QString text(const FieldValue &value)
{
    return value.value_or(QString());
}

QStringList padded(QStringList parts, qsizetype size)
{
    // Only lengthens, so components beyond the expected count survive a rewrite.
    while (parts.size() < size)
        parts.append(QString());
    return parts;
}

QByteArray headOf(const CardLine &line)
{
    // Keeps group and parameters, colon included, so a rewritten item1.ADR;TYPE=home: stays a home
    // address in its group.
    qsizetype at = 0;
    nameOf(line.unfolded, &at);
    return line.unfolded.left(at);
}

} // namespace

bool sameFields(const FieldValue &a, const FieldValue &b)
{
    return text(a) == text(b);
}

bool sameEntry(const EntryValues &a, const EntryValues &b)
{
    for (std::size_t i = 0; i < kFieldCount; ++i)
        if (!sameFields(a[i], b[i]))
            return false;
    return true;
}

EntryValues fieldsOfCard(const QByteArray &card)
{
    EntryValues fields;
    // Gives each field a value, not Null, which the fields[0]-> calls below depend on.
    fields.fill(QString());
    const auto lines = cardLines(card);
    const FieldLines at = findFieldLines(lines);
    if (at.n >= 0) {
        const QStringList n = padded(valueParts(lines[at.n]), 2);
        // N puts the family name first: N:Doe;Ann gives the first name Ann and the last name Doe.
        fields[0] = n[1];
        fields[1] = n[0];
    }
    if (fields[0]->isEmpty() && fields[1]->isEmpty()) {
        // FN is a single text, so a semicolon written without its backslash is put back by the
        // join rather than cutting the name short.
        const QString fn = at.fn >= 0 ? valueParts(lines[at.fn]).join(u';') : QString();
        if (!fn.isEmpty())
            fields[0] = fn;
        else if (at.org >= 0)
            fields[0] = valueParts(lines[at.org]).value(0);
    }
    if (at.adr >= 0) {
        const QStringList adr = padded(valueParts(lines[at.adr]), 7);
        fields[2] = joinedTexts({adr[0], adr[1], adr[2]}, u", ");
        fields[3] = adr[3];
        fields[4] = joinedTexts({adr[4], adr[5]}, u" ");
    }
    return fields;
}

QByteArray cardWithFields(const QByteArray &card, const EntryValues &fields)
{
    const EntryValues now = fieldsOfCard(card);
    if (sameEntry(now, fields))
        return card;
    const auto lines = cardLines(card);
    const FieldLines at = findFieldLines(lines);
    // Replacements by line index; new lines go before END:VCARD.
    std::vector<std::pair<int, QByteArray>> replaced;
    QByteArray added;
    const bool nameChanged = !sameFields(now[0], fields[0]) || !sameFields(now[1], fields[1]);
    if (nameChanged) {
        // Middle names, prefixes and suffixes stay: N:Doe;Ann;Marie;Dr.; with the first name
        // changed to Eve becomes N:Doe;Eve;Marie;Dr.;.
        QStringList n = at.n >= 0 ? padded(valueParts(lines[at.n]), 5) : padded({}, 5);
        n[0] = text(fields[1]);
        n[1] = text(fields[0]);
        const QByteArray line = (at.n >= 0 ? headOf(lines[at.n]) : QByteArray("N:")) + joined(n);
        if (at.n >= 0)
            replaced.emplace_back(at.n, folded(line));
        else
            added += folded(line);
        // FN follows the name so the two do not disagree. Trimming removes the space left over
        // when either half is empty.
        const QString full = (text(fields[0]) + u' ' + text(fields[1])).trimmed();
        const QByteArray fn = (at.fn >= 0 ? headOf(lines[at.fn]) : QByteArray("FN:")) + escaped(full).toUtf8();
        if (at.fn >= 0)
            replaced.emplace_back(at.fn, folded(fn));
        else
            added += folded(fn);
    }
    const bool streetChanged = !sameFields(now[2], fields[2]);
    const bool cityChanged = !sameFields(now[3], fields[3]);
    const bool stateChanged = !sameFields(now[4], fields[4]);
    if (streetChanged || cityChanged || stateChanged) {
        // As the book patches its own cards: the street box showed PO box, extended part and
        // street joined, so a new street replaces all three; State / Zip showed region and postal
        // code, and the postal code stays while the new text still ends with it.
        QStringList adr = at.adr >= 0 ? padded(valueParts(lines[at.adr]), 7) : padded({}, 7);
        if (streetChanged) {
            adr[0].clear();
            adr[1].clear();
            adr[2] = text(fields[2]);
        }
        if (cityChanged)
            adr[3] = text(fields[3]);
        if (stateChanged) {
            const QString stateZip = text(fields[4]);
            const QString postal = adr[5];
            // With region CA and postal code 90210, the new text "NV 90210" sets the region to NV
            // and keeps the code. "NV 89101" does not end with the old code, so it goes whole into
            // the region and the code is cleared; both read back as typed. The space in the test
            // keeps X90210 from matching.
            if (!postal.isEmpty() && (stateZip == postal || stateZip.endsWith(u' ' + postal))) {
                adr[4] = stateZip.chopped(postal.size()).trimmed();
            } else {
                adr[4] = stateZip;
                adr[5].clear();
            }
        }
        const QByteArray line = (at.adr >= 0 ? headOf(lines[at.adr]) : QByteArray("ADR:")) + joined(adr);
        if (at.adr >= 0)
            replaced.emplace_back(at.adr, folded(line));
        else
            added += folded(line);
    }
    QByteArray out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int index = static_cast<int>(i);
        if (index == at.end)
            out += added;
        bool done = false;
        for (const auto &[line, bytes] : replaced)
            if (line == index) {
                out += bytes;
                done = true;
            }
        // The original bytes are copied, not the unfolded text, so the server's own folding and
        // line ends stay.
        if (!done)
            out += card.mid(lines[i].begin, lines[i].end - lines[i].begin);
    }
    if (at.end < 0)
        out += added;
    return out;
}

QByteArray newCard(const EntryValues &fields, const QString &uid)
{
    // Starts from a bare card and leaves the name and address lines to cardWithFields, so new and
    // patched cards are escaped and folded alike.
    QByteArray card = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    card += folded("UID:" + escaped(uid).toUtf8());
    card += "END:VCARD\r\n";
    QByteArray withName = cardWithFields(card, fields);
    if (withName == card) // an entry with nothing in it still needs FN
        withName.replace("END:VCARD", "FN:\r\nEND:VCARD");
    return withName;
}

QString uidOfCard(const QByteArray &card)
{
    for (const CardLine &line : cardLines(card))
        if (nameOf(line.unfolded) == "UID")
            return valueParts(line).join(u';').trimmed();
    return {};
}

QByteArray cardWithUid(const QByteArray &card, const QString &uid)
{
    if (!uidOfCard(card).isEmpty())
        return card;
    QByteArray out;
    bool added = false;
    for (const CardLine &line : cardLines(card)) {
        out += card.mid(line.begin, line.end - line.begin);
        if (!added && nameOf(line.unfolded) == "VERSION") {
            out += folded("UID:" + escaped(uid).toUtf8());
            added = true;
        }
    }
    // A card without a VERSION line comes back unchanged, so the caller cannot take it that the
    // UID is in.
    return added ? out : card;
}

QByteArray cardWithNote(const QByteArray &card, const QString &note)
{
    const QByteArray line = folded("NOTE:" + escaped(note).toUtf8());
    // toUpper keeps the length, so the position found also holds in the card itself.
    const qsizetype end = card.toUpper().lastIndexOf("END:VCARD");
    if (end < 0)
        return card + line;
    return card.left(end) + line + card.mid(end);
}
