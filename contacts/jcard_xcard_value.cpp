/*
 * Turns the types, values and parameter texts of jCard and xCard into what a vCard 4.0 line can
 * hold, and checks a finished card by writing it out and running the vCard reader over the text. A
 * reader first tests names, then adds parameters and the value type, then joins the items into the
 * value; the check comes last, on the whole card.
 */
#include "contacts/jcard_xcard_value.h"

#include "contacts/input_error.h"
#include "contacts/vcard_reader.h"

namespace {

// The value types RFC 6350 gives as default where they are not text.
QString defaultTypeOf(const QString &name)
{
    static const QStringList uris{"SOURCE", "PHOTO", "IMPP",      "GEO",    "LOGO", "MEMBER", "SOUND",
                                  "URL",    "FBURL", "CALADRURI", "CALURI", "UID",  "KEY"};
    if (uris.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("uri");
    if (name.compare(u"BDAY", Qt::CaseInsensitive) == 0 || name.compare(u"ANNIVERSARY", Qt::CaseInsensitive) == 0)
        return QStringLiteral("date-and-or-time");
    if (name.compare(u"REV", Qt::CaseInsensitive) == 0)
        return QStringLiteral("timestamp");
    if (name.compare(u"LANG", Qt::CaseInsensitive) == 0)
        return QStringLiteral("language-tag");
    return QStringLiteral("text");
}

} // namespace

void addValueType(CardProperty &property, const QString &type)
{
    // The default depends on the property's name, so the name must be set before this call: "uri"
    // adds nothing to URL, but adds VALUE=uri to TEL, whose default falls through to text.
    if (type.isEmpty() || type.compare(u"unknown", Qt::CaseInsensitive) == 0
        || type.compare(defaultTypeOf(property.name), Qt::CaseInsensitive) == 0)
        return;
    property.params.push_back({QStringLiteral("VALUE"), {caretEncoded(type)}});
}

QString cardValueOfItems(const QStringList &items, const QString &type)
{
    if (type.compare(u"text", Qt::CaseInsensitive) != 0) {
        // Not text: written as it is, but a line break cannot stand inside a vCard line.
        QString joined = items.join(u',');
        // The pair goes first: replaced singly, its CR and LF would turn one line break into two.
        return joined.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"))
            .replace(u'\r', QStringLiteral("\\n"))
            .replace(u'\n', QStringLiteral("\\n"));
    }
    QStringList escaped;
    for (const QString &item : items)
        escaped.append(escapedCardText(item));
    return escaped.join(u',');
}

bool isCardName(const QString &name)
{
    if (name.isEmpty())
        return false;
    // Plain ranges rather than QChar::isLetter, which would also let in letters beyond ASCII.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-'))
            return false;
    }
    return true;
}

QString caretEncoded(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'^') {
            out += QStringLiteral("^^");
        } else if (c == u'"') {
            out += QStringLiteral("^'");
        } else if (c == u'\r' || c == u'\n') {
            // CR LF is one line break, so its LF is passed over and a single "^n" written.
            if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n')
                ++i;
            out += QStringLiteral("^n");
        } else {
            out += c;
        }
    }
    return out;
}

void requireVcardRules(const Card &card, qsizetype line)
{
    QByteArray text;
    card.appendTo(text);
    requireVcardRules(text, line);
}

void requireVcardRules(const QByteArray &cardText, qsizetype line)
{
    try {
        (void)readVcardFile(cardText, {});
    } catch (const InputError &error) {
        // The reader's own line counts within the rewritten card, so the caller's line takes its
        // place and only the reason is kept.
        throw InputError(line,
                         QStringLiteral("the card that begins here holds what a vCard cannot: %1").arg(error.reason()));
    }
}
