/*
 * Turns the bytes of an LDIF file into cards. The text is first brought to UTF-8 and unfolded into
 * logical lines, which are then cut into records at empty lines; each line of a record is split
 * into a name and decoded bytes and added to one RecordCard. That class puts known attributes into
 * card properties, gathers the parts of N, ORG and the two addresses into one property each, and
 * keeps the rest under X-LDIF- names. The dn has to be added first and finished() called last and
 * once, because it relies on the dn's place and moves the card out. Errors carry the line number,
 * so that a bad record can be reported and passed over.
 */
#include "contacts/ldif_reader.h"

#include "contacts/charset_text.h"
#include "contacts/input_error.h"
#include "contacts/ldif_attributes.h"

#include <array>
#include <map>

namespace {

struct LdifLine {
    qsizetype line = 0; // where it begins in the file
    QByteArray text;    // unfolded, without its line break
};

// The file's logical lines, comments left out; an empty text separates records.
std::vector<LdifLine> logicalLines(const QByteArray &bytes)
{
    std::vector<LdifLine> lines;
    // Stays set over the folds of a comment, so that they are dropped with it and not joined to
    // the last real line.
    bool inComment = false;
    qsizetype number = 0;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        // The last line may lack its line break; end is then the size, and pos = end + 1 ends the
        // loop.
        if (end < 0)
            end = bytes.size();
        QByteArrayView physical(bytes.constData() + pos, end - pos);
        if (physical.endsWith('\r'))
            physical.chop(1);
        pos = end + 1;
        // Counts physical lines, folds and comments included, so that an error names the line an
        // editor shows.
        ++number;
        if (physical.startsWith(' ')) {
            if (inComment)
                continue;
            // An empty last line is a record separator; joining a fold to it would turn the
            // separator into an attribute line and run two records together.
            if (lines.empty() || lines.back().text.isEmpty())
                throw InputError(number, QStringLiteral("a folded line continues no line before it"));
            // One space marks the fold and is dropped, further ones belong to the value: "cn: An"
            // followed by " n Lee" gives "cn: Ann Lee".
            lines.back().text.append(physical.sliced(1));
            continue;
        }
        inComment = physical.startsWith('#');
        if (inComment)
            continue;
        lines.push_back({number, physical.toByteArray()});
    }
    return lines;
}

// One logical line split at its first colon; base64 tells how the value was written, the value
// itself is decoded already.
struct AttrValue {
    qsizetype line = 0;
    QString description; // as written
    QByteArray value;    // decoded bytes
    bool base64 = false;
};

AttrValue attrValueOf(const LdifLine &line)
{
    // -1 means no colon at all and 0 an empty name; both are refused. Later colons belong to the
    // value, as in a URL.
    const qsizetype colon = line.text.indexOf(':');
    if (colon <= 0)
        throw InputError(line.line, QStringLiteral("the line is no \"attribute: value\""));
    AttrValue attr;
    attr.line = line.line;
    attr.description = QString::fromLatin1(line.text.first(colon));
    // Latin-1 turns each byte into one character, so a byte of 0x80 or more survives to this check
    // and is refused by it, even where it counts as a letter.
    for (const QChar c : std::as_const(attr.description)) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u';' && c != u'.')
            throw InputError(line.line,
                             QStringLiteral("the attribute name \"%1\" is not one LDIF allows").arg(attr.description));
    }
    QByteArrayView rest = QByteArrayView(line.text).sliced(colon + 1);
    // The marker stands directly after the colon, so it is looked for before spaces are passed
    // over: "x:<y" is refused, while "x: <y" has the value "<y".
    if (rest.startsWith('<'))
        throw InputError(line.line, QStringLiteral("a value given by URL (\":<\") is not read; give the value itself"));
    attr.base64 = rest.startsWith(':');
    if (attr.base64)
        rest = rest.sliced(1);
    while (rest.startsWith(' '))
        rest = rest.sliced(1);
    if (!attr.base64) {
        attr.value = rest.toByteArray();
        return attr;
    }
    // Without the abort option Qt skips characters that are not base64 and would return damaged
    // bytes as if they were good.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(rest.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw InputError(line.line, QStringLiteral("the base64 value of %1 is not valid base64").arg(attr.description));
    attr.value = *decoded;
    return attr;
}

// One record made into a card.
class RecordCard {
public:
    // Sends one attribute to its field. A value whose place is already taken goes to kept()
    // instead of replacing the first, so nothing is lost when an attribute repeats.
    void add(const AttrValue &attr)
    {
        const std::optional<LdifAttribute> known = ldifAttributeNamed(attr.description);
        // Comes before the UTF-8 decoding, because image bytes are not text and would end up kept
        // as an unread binary value.
        if (known && known->kind == LdifAttribute::Kind::Photo) {
            photo(attr);
            return;
        }
        const std::optional<QString> text = decodeUtf8(attr.value);
        if (!known || !text) {
            // A base64 value for a name, organisation, address or label must be text, as it
            // becomes one part of a larger property. Unknown attributes and those of kind Text are
            // kept as binary instead.
            if (known && attr.base64 && !text && known->kind != LdifAttribute::Kind::Text)
                throw InputError(attr.line,
                                 QStringLiteral("the value of %1 is not valid UTF-8 text").arg(attr.description));
            kept(attr, text);
            return;
        }
        switch (known->kind) {
        case LdifAttribute::Kind::Text: {
            CardProperty property{{}, QString::fromLatin1(known->property), {}, escapedCardText(*text)};
            if (known->type)
                property.params.push_back({QStringLiteral("TYPE"), {QString::fromLatin1(known->type)}});
            // The card gets one FN from its cn lines; other Text properties may repeat, so two
            // mail lines make two EMAIL properties.
            if (property.is(u"FN") && fn_) {
                kept(attr, text); // a second cn
                return;
            }
            card.properties.push_back(std::move(property));
            if (card.properties.back().is(u"FN"))
                fn_ = true;
            return;
        }
        case LdifAttribute::Kind::Name:
            if (!setComponent(n_, u"N", 5, known->component, *text))
                kept(attr, text);
            return;
        case LdifAttribute::Kind::Org:
            if (!setComponent(org_, u"ORG", 2, known->component, *text))
                kept(attr, text);
            return;
        case LdifAttribute::Kind::Address:
            if (!setComponent(known->home ? home_ : work_, u"ADR", 7, known->component, *text))
                kept(attr, text);
            else
                typeAddress(known->home);
            return;
        case LdifAttribute::Kind::Label: {
            std::optional<std::size_t> &adr = known->home ? home_ : work_;
            // The label may come before the address parts. An ADR of seven empty components is
            // made to carry it, and setComponent() fills these in later.
            if (!adr) {
                adr = card.properties.size();
                card.properties.push_back({{}, QStringLiteral("ADR"), {}, QStringLiteral(";;;;;;")});
                typeAddress(known->home);
            }
            CardProperty &property = card.properties[*adr];
            // One LABEL per address. kept() appends to card.properties, which can move its
            // elements, so the property reference is not used after that call.
            if (!property.paramValues(u"LABEL").isEmpty()) {
                kept(attr, text);
                return;
            }
            QString label = *text;
            // LDIF writes the lines of a postal address with "$" between them; the writer does the
            // reverse.
            label.replace(u'$', u'\n');
            property.params.push_back({QStringLiteral("LABEL"), {escapedCardText(label)}});
            return;
        }
        case LdifAttribute::Kind::Photo:
            return;
        }
    }

    void keepDn(const AttrValue &dn)
    {
        const std::optional<QString> text = decodeUtf8(dn.value);
        if (!text)
            throw InputError(dn.line, QStringLiteral("the dn is not valid UTF-8 text"));
        card.properties.push_back({{}, QString::fromLatin1(kLdifDnProperty), {}, escapedCardText(*text)});
    }

    // The card, its FN made of the name when no cn gave one, the home address first (the
    // boxes show the home address when it has any part, else the work one).
    Card finished()
    {
        if (!fn_) {
            QString name;
            if (n_) {
                // N holds the family name first, so "Lee;Ann;;;" gives "Ann Lee"; trimmed()
                // removes the joining space when one of the two is empty. With neither name nor
                // organisation FN is added empty.
                const QStringList parts = cardComponents(card.properties[*n_].value);
                name = QStringList{cardText(parts.value(1)), cardText(parts.value(0))}.join(u' ').trimmed();
            }
            if (name.isEmpty() && org_)
                name = cardText(cardComponents(card.properties[*org_].value).value(0));
            // Position 1 is right behind the dn, which keepDn() put at 0; without it the list
            // could be empty and begin() + 1 invalid. The indexes from 1 on then move up: N at 1
            // and ORG at 2 become 2 and 3.
            card.properties.insert(card.properties.begin() + 1, {{}, QStringLiteral("FN"), {}, escapedCardText(name)});
            shift(1);
        }
        // Home stands after work here, so erasing it leaves the work index valid for the
        // insertion: work at 3 and home at 5 end as home at 3 and work at 4. The stored indexes
        // are not adjusted, as nothing reads them afterwards.
        if (home_ && work_ && *work_ < *home_) {
            CardProperty home = card.properties[*home_];
            card.properties.erase(card.properties.begin() + static_cast<std::ptrdiff_t>(*home_));
            card.properties.insert(card.properties.begin() + static_cast<std::ptrdiff_t>(*work_), std::move(home));
        }
        return std::move(card);
    }

    Card card;

private:
    // Keeps the stored indexes on their properties after an insertion at from; unset ones stay
    // unset.
    void shift(std::size_t from)
    {
        for (std::optional<std::size_t> *index : {&n_, &org_, &home_, &work_}) {
            if (*index && **index >= from)
                **index += 1;
        }
    }

    // Writes one component of a property that several attributes share, creating the property on
    // first use. Returns false, changing nothing, when that component already has text; the caller
    // then keeps the value apart.
    bool setComponent(std::optional<std::size_t> &index, QStringView name, qsizetype count, int component,
                      const QString &text)
    {
        if (!index) {
            index = card.properties.size();
            // count components need count - 1 separators: N starts as ";;;;", and an sn of "Lee"
            // makes it "Lee;;;;".
            card.properties.push_back({{}, name.toString(), {}, QString(count - 1, u';')});
        }
        QStringList parts = cardComponents(card.properties[*index].value);
        // Makes sure that parts[component] exists, however few parts the split returned.
        while (parts.size() < count)
            parts.append(QString());
        if (!parts[component].isEmpty())
            return false;
        parts[component] = escapedCardText(text);
        card.properties[*index].value = parts.join(u';');
        return true;
    }

    // Called after each part that is set, so it adds TYPE just once. The address must exist
    // already, since its index is dereferenced unchecked.
    void typeAddress(bool home)
    {
        CardProperty &adr = card.properties[*(home ? home_ : work_)];
        if (adr.paramValues(u"TYPE").isEmpty())
            adr.params.insert(adr.params.begin(),
                              {QStringLiteral("TYPE"), {home ? QStringLiteral("home") : QStringLiteral("work")}});
    }

    void photo(const AttrValue &attr)
    {
        // The media type is told from the first bytes, the PNG signature; whatever else comes is
        // labelled JPEG, as the attribute's name says.
        const QByteArray type = attr.value.startsWith("\x89PNG") ? "image/png" : "image/jpeg";
        card.properties.push_back({{},
                                   QStringLiteral("PHOTO"),
                                   {},
                                   QStringLiteral("data:%1;base64,%2")
                                       .arg(QString::fromLatin1(type), QString::fromLatin1(attr.value.toBase64()))});
    }

    // An attribute no field reads, as it came: text escaped, or binary as base64.
    void kept(const AttrValue &attr, const std::optional<QString> &text)
    {
        // The property name loses letter case and punctuation, so NAME carries the attribute as
        // written, options included, for the writer to use.
        CardProperty property{
            {}, ldifKeptPropertyName(attr.description), {{QStringLiteral("NAME"), {attr.description}}}, {}};
        if (text) {
            property.value = escapedCardText(*text);
        } else {
            property.params.push_back({QStringLiteral("ENCODING"), {QStringLiteral("b")}});
            property.value = QString::fromLatin1(attr.value.toBase64());
        }
        card.properties.push_back(std::move(property));
    }

    bool fn_ = false;
    // Positions in card.properties, not pointers, since the list grows while attributes are added.
    // Unset means that the card has no such property yet.
    std::optional<std::size_t> n_, org_, home_, work_;
};

bool isAttribute(const QByteArray &text, const char *name)
{
    // Compares up to the first colon, so "dn: x" and the base64 form "dn:: eA==" both count as dn.
    const qsizetype colon = text.indexOf(':');
    return colon > 0 && QByteArrayView(text).first(colon).compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

bool looksLikeLdif(QByteArrayView text)
{
    while (text.startsWith('#')) {
        const qsizetype end = text.indexOf('\n');
        // A comment with no line break is all the text there is, and a comment counts as a
        // beginning of LDIF.
        if (end < 0)
            return true;
        text = text.sliced(end + 1);
        while (text.startsWith(' ')) { // a comment's fold
            const qsizetype next = text.indexOf('\n');
            text = next < 0 ? QByteArrayView() : text.sliced(next + 1);
        }
    }
    text = text.trimmed();
    return text.startsWith("dn:") || text.startsWith("DN:") || text.startsWith("version:");
}

ContactsRead readLdifFile(const QByteArray &file, const ReadOptions &options)
{
    ContactsRead read;
    const QByteArray bytes = utf8OfFile(file, options.charset, read.report.charset);
    const std::vector<LdifLine> lines = logicalLines(bytes);
    std::size_t i = 0;
    while (i < lines.size() && lines[i].text.isEmpty())
        ++i;
    // The version line is optional and may stand right before the first dn; an empty line after it
    // is passed over by the loop below.
    if (i < lines.size() && isAttribute(lines[i].text, "version")) {
        const AttrValue version = attrValueOf(lines[i]);
        // The message quotes at most 20 bytes of the value, so a wrong file cannot fill it with a
        // very long line.
        if (version.value.trimmed() != "1")
            throw InputError(lines[i].line, QStringLiteral("the LDIF version \"%1\" is not read (1 is)")
                                                .arg(QString::fromUtf8(version.value.left(20))));
        ++i;
    }
    while (i < lines.size()) {
        if (lines[i].text.isEmpty()) {
            ++i;
            continue;
        }
        // The end of the record is found before it is read, so that the loop can go on behind it
        // even when reading stops halfway.
        std::size_t end = i;
        while (end < lines.size() && !lines[end].text.isEmpty())
            ++end;
        try {
            if (!isAttribute(lines[i].text, "dn"))
                throw InputError(lines[i].line, QStringLiteral("a record begins with its dn (\"dn: ...\")"));
            RecordCard record;
            record.keepDn(attrValueOf(lines[i]));
            for (std::size_t j = i + 1; j < end; ++j) {
                // Checked before the line is parsed, because add() would take these for unknown
                // attributes and keep them in the card.
                if (isAttribute(lines[j].text, "changetype") || isAttribute(lines[j].text, "control"))
                    throw InputError(lines[j].line, QStringLiteral("a change record is not a contact: only records "
                                                                   "of attributes are read"));
                record.add(attrValueOf(lines[j]));
            }
            read.addCard(record.finished(), lines[i].line);
        } catch (const InputError &error) {
            // The half-made card went with the try block, so a skipped record leaves only its
            // report entry. Errors in folding or in the version line arise outside the block and
            // end the read even with skipBad.
            if (!options.skipBad)
                throw;
            read.report.skipped.push_back({error.line(), error.reason()});
        }
        i = end;
    }
    return read;
}
