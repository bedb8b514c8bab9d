/*
 * Edits a card held as bytes in its own version, rewriting only the lines whose fields changed.
 * readCardLines pairs each property with the content line it came from; cardWithFields patches a
 * copy of the card model, compares it with the original, and passes the differing lines to
 * rebuilt, which copies the other bytes through untouched. writtenLine produces each new line in
 * the form the card's version needs. The UID and note functions use the same reading and writing
 * to add a single line.
 */
#include "contacts/card_text.h"

#include "contacts/card.h"
#include "contacts/card_fields.h"
#include "contacts/input_error.h"
#include "contacts/vcard_card_property.h"
#include "contacts/vcard_content_line.h"
#include "contacts/vcard_value.h"

#include <map>
#include <optional>
#include <vector>

namespace {

// The card's content lines and the card model made of them, each property with its line.
struct CardLines {
    VcardVersion version = VcardVersion::V30; // a card that names none reads as 3.0 and 4.0 do
    std::vector<VcardContentLine> lines;
    Card card;
    // Needed because the two lists differ in length: VERSION lines and lines that fail to convert
    // have no property.
    std::vector<std::size_t> lineOf; // per property of card
    qsizetype endAt = -1;            // where END:VCARD begins, or -1
};

CardLines readCardLines(const QByteArray &text)
{
    CardLines read;
    std::vector<PhysicalLine> physical;
    try {
        physical = physicalLines(text);
    } catch (const InputError &) {
        return read; // a line of more than megabytes: nothing of it is read
    }
    // Without a BEGIN line this stays 0 and reading starts at the top of the text.
    std::size_t first = 0;
    std::size_t end = physical.size();
    for (std::size_t i = 0; i < physical.size(); ++i) {
        if (!isFoldedLine(text, physical[i]) && isMarkerLine(text, physical[i], "BEGIN:VCARD")) {
            first = i + 1;
            break;
        }
    }
    // END and VERSION are looked for before unfolding, because unfoldedLines has to be told the
    // range and the version.
    for (std::size_t i = first; i < physical.size(); ++i) {
        const PhysicalLine &line = physical[i];
        // A continuation belongs to the value above it, so text in it that looks like END or
        // VERSION must not be taken for one.
        if (isFoldedLine(text, line))
            continue;
        if (isMarkerLine(text, line, "END:VCARD")) {
            end = i;
            read.endAt = line.start;
            break;
        }
        const QByteArrayView bytes(text.constData() + line.start, line.size);
        if (bytes.size() > 8 && bytes.first(8).compare("VERSION:", Qt::CaseInsensitive) == 0) {
            // A version that is not recognised leaves the earlier one standing; of several
            // recognised ones the last counts.
            if (const std::optional<VcardVersion> named = vcardVersionNamed(bytes.sliced(8).trimmed()))
                read.version = *named;
        }
    }
    std::vector<qsizetype> refused; // lines the grammar does not take stay in the card as they are
    try {
        read.lines = unfoldedLines(text, physical, first, end, read.version, &refused);
    } catch (const InputError &) {
        return read;
    }
    DefaultCharset fallback; // a value in no valid charset is read in the code page of the card
    fallback.file = &text;
    for (std::size_t i = 0; i < read.lines.size(); ++i) {
        const VcardContentLine &line = read.lines[i];
        if (line.is("VERSION"))
            continue;
        try {
            // The property is added only once the conversion has succeeded, so a throw leaves
            // `properties` and `lineOf` the same length and still matching.
            read.card.properties.push_back(cardPropertyOf(line, read.version, fallback));
            read.lineOf.push_back(i);
        } catch (const InputError &) {
            // not valid in its charset even so: such a line is no field's and is kept as it is
        }
    }
    return read;
}

bool sameParams(const std::vector<CardParam> &a, const std::vector<CardParam> &b)
{
    // Giving both ends makes lists of different length unequal. The order of parameters counts,
    // and their values are compared exactly; only the names ignore case.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CardParam &x, const CardParam &y) {
        return x.name.compare(y.name, Qt::CaseInsensitive) == 0 && x.values == y.values;
    });
}

bool sameProperty(const CardProperty &a, const CardProperty &b)
{
    return a.group == b.group && a.name == b.name && a.value == b.value && sameParams(a.params, b.params);
}

// True when the parameters as written may stay before a new UTF-8 value.
bool headMayStay(const VcardContentLine &line)
{
    // The new value is not written in the old line's encoding, so a head that announces one would
    // make readers decode it wrongly.
    if (!line.paramValues("ENCODING").isEmpty())
        return false;
    for (const QByteArrayView charset : line.paramValues("CHARSET")) {
        if (charset.compare("UTF-8", Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

QByteArray quotedPrintable(const QByteArray &bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Control characters, bytes outside ASCII and "=" itself become "=" and two hex digits: a
        // CR LF comes out as "=0D=0A", and "é" in UTF-8 as "=C3=A9".
        if (u < 0x20 || u >= 0x7F || c == '=') {
            out += '=';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// A value in 4.0's escapes as 2.1 writes it: a comma is a character there, a line break real.
QString textOf21(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[i + 1];
            // Escaped semicolons and backslashes keep their backslash, since a semicolon still
            // separates components in 2.1: "a\,b\;c" becomes "a,b\;c".
            if (next == u',' || next == u'n' || next == u'N') {
                out += next == u',' ? QString(u',') : QStringLiteral("\r\n");
                ++i;
                continue;
            }
            out += value[i];
            out += next;
            // The pair is passed over as one, so the second half of an escaped backslash cannot
            // start an escape of its own.
            ++i;
            continue;
        }
        out += value[i];
    }
    return out;
}

QString writtenParams(const std::vector<CardParam> &params)
{
    QString out;
    for (const CardParam &param : params) {
        out += u';' + param.name + u'=';
        for (qsizetype i = 0; i < param.values.size(); ++i) {
            const QString &value = param.values[i];
            // The quoting matches Card::appendTo, so that separators inside a value do not split
            // it.
            const bool quoted = value.contains(u',') || value.contains(u';') || value.contains(u':');
            out += (i > 0 ? QStringLiteral(",") : QString()) + (quoted ? u'"' + value + u'"' : value);
        }
    }
    return out;
}

// The line of `property` in a card of `version`; `original` is the line it replaces, if any.
QByteArray writtenLine(const CardProperty &property, VcardVersion version, const VcardContentLine *original,
                       const CardProperty *before)
{
    QByteArray value = property.value.toUtf8();
    bool encoded = false;
    bool wide = false;
    // Only 2.1 needs this: its values are unescaped as far as textOf21 goes, a real line break
    // then forces quoted-printable, and non-ASCII text has to name its charset.
    if (version == VcardVersion::V21) {
        const QByteArray text = textOf21(property.value).toUtf8();
        wide = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        encoded = text.contains('\n');
        value = encoded ? quotedPrintable(text) : text;
    }
    // The old head is reused only when it still describes the new value: same parameters, no
    // encoding involved, no charset but UTF-8, and for non-ASCII text in 2.1 an explicit
    // CHARSET=UTF-8. Otherwise the head is built again from the property.
    const bool keepHead = original && before && sameParams(before->params, property.params) && headMayStay(*original)
                          && !encoded && (!wide || original->hasParamValue("CHARSET", "UTF-8"));
    QByteArray line;
    if (keepHead) {
        // The value is a view into the line's own text, so the distance between the two pointers
        // is the length of everything before the value, kept byte for byte.
        line = QByteArray(original->text.constData(), original->value.data() - original->text.constData());
    } else {
        QString head = property.group.isEmpty() ? property.name : property.group + u'.' + property.name;
        head += writtenParams(property.params);
        if (wide)
            head += QStringLiteral(";CHARSET=UTF-8");
        if (encoded)
            head += QStringLiteral(";ENCODING=QUOTED-PRINTABLE");
        line = head.toUtf8() + ':';
    }
    line += value;
    if (version == VcardVersion::V21) // 2.1 keeps a fold's white space in the value: never folded
        return line + "\r\n";
    QByteArray out;
    appendFoldedCardLine(out, line);
    return out;
}

// The index in `card` of the `ordinal`-th property named `name`, or -1.
qsizetype nthNamed(const Card &card, QStringView name, qsizetype ordinal)
{
    for (std::size_t i = 0; i < card.properties.size(); ++i) {
        // The ordinal counts from 0 and goes down only on a property of that name, because the
        // name is tested first.
        if (card.properties[i].is(name) && ordinal-- == 0)
            return static_cast<qsizetype>(i);
    }
    return -1;
}

qsizetype ordinalOf(const Card &card, const CardProperty *property)
{
    qsizetype ordinal = 0;
    for (const CardProperty &p : card.properties) {
        // Compared by address, so `property` has to point into this very card; a copy of it would
        // give -1.
        if (&p == property)
            return ordinal;
        if (p.is(property->name))
            ++ordinal;
    }
    return -1;
}

QString textOf(const FieldValue &value)
{
    return value.value_or(QString());
}

// `card` with `lines` replaced (by line index, empty bytes dropping the line) and `added`
// before END:VCARD.
QByteArray rebuilt(const QByteArray &card, const CardLines &read, const std::map<std::size_t, QByteArray> &replaced,
                   const QByteArray &added)
{
    QByteArray out;
    qsizetype at = 0;
    // The map yields the indexes in ascending order, so `at` only moves forward and the stretches
    // between replaced lines are copied once each.
    for (const auto &[index, bytes] : replaced) {
        const VcardContentLine &line = read.lines[index];
        out += card.mid(at, line.begin - at);
        out += bytes;
        at = line.end;
    }
    // A card without an END line gets the added lines at its very end.
    if (read.endAt < 0)
        return out + card.mid(at) + added;
    return out + card.mid(at, read.endAt - at) + added + card.mid(read.endAt);
}

} // namespace

EntryValues fieldsOfCard(const QByteArray &card)
{
    return fieldsOfCard(readCardLines(card).card).values;
}

QByteArray cardWithFields(const QByteArray &card, const EntryValues &fields)
{
    const CardLines read = readCardLines(card);
    const EntryValues now = fieldsOfCard(read.card).values;
    bool same = true;
    // Null and empty text count as equal here, so a card whose boxes did not change is returned
    // with its exact bytes.
    for (std::size_t f = 0; f < kFieldCount; ++f)
        same = same && textOf(now[f]) == textOf(fields[f]);
    if (same)
        return card;
    // The patch works on a copy: `read.card` has to stay as it was, both for the comparison and
    // because lineOf finds a property's line by its position there.
    Card patched = read.card;
    patchCard(patched, fields);
    std::map<std::size_t, QByteArray> replaced;
    QByteArray added;
    auto lineOf = [&](const CardProperty *property) {
        return read.lineOf[static_cast<std::size_t>(property - read.card.properties.data())];
    };
    // A property found on one side only is dropped or added before END; one found on both is
    // rewritten in place if it differs. When neither side has it, nothing happens.
    auto place = [&](const CardProperty *before, const CardProperty *after) {
        if (!after) {
            if (before)
                replaced[lineOf(before)] = QByteArray();
        } else if (!before) {
            added += writtenLine(*after, read.version, nullptr, nullptr);
        } else if (!sameProperty(*before, *after)) {
            const std::size_t line = lineOf(before);
            replaced[line] = writtenLine(*after, read.version, &read.lines[line], before);
        }
    };
    place(read.card.first(u"N"), patched.first(u"N"));
    place(read.card.first(u"FN"), patched.first(u"FN"));
    // The patch changes, drops or adds only the preferred ADR, the others keep their order.
    const CardProperty *adr = read.card.preferred(u"ADR");
    const int before = read.card.count(u"ADR");
    const int after = patched.count(u"ADR");
    // patchAddress appends a new ADR after all others, so it is the last of that name, at ordinal
    // `after - 1`.
    if (after > before) {
        place(nullptr, &patched.properties[static_cast<std::size_t>(nthNamed(patched, u"ADR", after - 1))]);
    } else if (after < before) {
        place(adr, nullptr);
    } else if (adr) {
        // With the number unchanged, the same ordinal names the same address in both cards: if the
        // second of three is preferred, its ordinal is 1 before and after the patch.
        place(adr, &patched.properties[static_cast<std::size_t>(nthNamed(patched, u"ADR", ordinalOf(read.card, adr)))]);
    }
    return rebuilt(card, read, replaced, added);
}

QByteArray newCard(const EntryValues &fields, const QString &uid)
{
    QByteArray card = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    appendFoldedCardLine(card, "UID:" + escapedCardText(uid).toUtf8());
    card += "END:VCARD\r\n";
    // The boxes go in by the same route as an edit: measured against a card holding only a UID,
    // each box with text counts as changed.
    QByteArray withName = cardWithFields(card, fields);
    if (withName == card) // an entry with nothing in it still needs FN
        withName.replace("END:VCARD", "FN:\r\nEND:VCARD");
    return withName;
}

QString uidOfCard(const QByteArray &card)
{
    const CardLines read = readCardLines(card);
    const CardProperty *uid = read.card.first(u"UID");
    // A missing UID and a blank one both come back as empty text, so callers cannot tell them
    // apart.
    return uid ? cardText(uid->value).trimmed() : QString();
}

QByteArray cardWithUid(const QByteArray &card, const QString &uid)
{
    const CardLines read = readCardLines(card);
    if (const CardProperty *kept = read.card.first(u"UID"); kept && !cardText(kept->value).trimmed().isEmpty())
        return card;
    for (const VcardContentLine &line : read.lines) {
        // The new line goes directly after VERSION, which keeps VERSION ahead of it. A card
        // without a VERSION line is returned unchanged.
        if (line.is("VERSION")) {
            const CardProperty property{{}, QStringLiteral("UID"), {}, escapedCardText(uid)};
            return card.left(line.end) + writtenLine(property, read.version, nullptr, nullptr) + card.mid(line.end);
        }
    }
    return card;
}

QByteArray cardWithNote(const QByteArray &card, const QString &text)
{
    const CardLines read = readCardLines(card);
    const CardProperty note{{}, QStringLiteral("NOTE"), {}, escapedCardText(text)};
    // Nothing is replaced, so notes already in the card stay and the new one goes in before END.
    // In a 2.1 card, a note with line breaks is written as quoted-printable.
    return rebuilt(card, read, {}, writtenLine(note, read.version, nullptr, nullptr));
}
