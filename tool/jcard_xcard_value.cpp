/*
 * Carries a property's value type and its items over to a card: the type becomes a VALUE parameter
 * only when it says more than the property's name does, and text items are escaped before they are
 * joined.
 */
#include "tool/jcard_xcard_value.h"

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
    // For PHOTO the type uri adds nothing, while text on BDAY adds VALUE=text, since the default
    // there is date-and-or-time.
    if (type.isEmpty() || type.compare(u"unknown", Qt::CaseInsensitive) == 0
        || type.compare(defaultTypeOf(property.name), Qt::CaseInsensitive) == 0)
        return;
    property.params.push_back({QStringLiteral("VALUE"), {type}});
}

QString cardValueOfItems(const QStringList &items, const QString &type)
{
    if (type.compare(u"text", Qt::CaseInsensitive) != 0)
        return items.join(u',');
    // Escaping comes before joining, so the commas put between the items stay bare and still
    // separate them.
    QStringList escaped;
    for (const QString &item : items)
        escaped.append(escapedCardText(item));
    return escaped.join(u',');
}
