/*
 * Checks one card, gives it an FN if it has none, and adds it to the result as an entry, a kept
 * card and counts in the report. The control character check comes before any of these changes, so
 * a card it refuses leaves no trace in entries, cards or report.
 */
#include "tool/contacts_read.h"

#include "records/card_fields.h"
#include "tool/input_error.h"

namespace {

bool isFieldProperty(const CardProperty &property)
{
    return property.is(u"FN") || property.is(u"N");
}

} // namespace

void ContactsRead::addCard(Card card, qsizetype line)
{
    const CardFields fields = fieldsOfCard(card);
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        for (const QChar c : *fields.values[f]) {
            const char16_t u = c.unicode();
            if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0x7F)
                throw InputError(line, QStringLiteral("the card's %1 would hold the control character U+%2")
                                           .arg(QLatin1String(kEntryFields[f].caption))
                                           .arg(u, 4, 16, QChar(u'0')));
        }
    }
    if (!card.first(u"FN")) {
        // vCard 4.0 requires FN, which 2.1 did not: the name as the boxes show it.
        const QString fn = QStringList{*fields.values[0], *fields.values[1]}.join(u' ').trimmed();
        card.properties.insert(card.properties.begin(), {{}, QStringLiteral("FN"), {}, escapedCardText(fn)});
    }
    switch (fields.name) {
    case CardNameSource::N:
        ++report.namesFromN;
        break;
    case CardNameSource::FN:
        ++report.namesFromFn;
        break;
    case CardNameSource::ORG:
        ++report.namesFromOrg;
        break;
    case CardNameSource::None:
        break;
    }
    if (fields.address)
        ++report.addressesFromAdr;
    // Taken after the FN insertion, which can move the properties and leave an earlier pointer
    // dangling. The address singles out this one ADR; another ADR is counted as kept.
    const CardProperty *shownAdr = card.preferred(u"ADR");
    for (const CardProperty &property : card.properties) {
        if (!isFieldProperty(property) && &property != shownAdr)
            ++report.kept[property.name.toUpper()];
    }
    entries.push_back(fields.values);
    QByteArray given;
    card.appendTo(given);
    QByteArray plain;
    cardOfEntry(fields.values).appendTo(plain);
    // Pushed together with entries, so both share an index. A card that writes the same bytes as
    // one built from the values alone adds nothing, and no text is kept for it.
    cards.push_back(given == plain ? std::nullopt : std::optional<QString>(QString::fromUtf8(given)));
}
