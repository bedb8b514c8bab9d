#include "tool/contacts_read.h"

#include "records/card_fields.h"

namespace {

bool isFieldProperty(const CardProperty &property)
{
    return property.is(u"FN") || property.is(u"N");
}

} // namespace

void ContactsRead::addCard(Card card)
{
    const CardFields fields = fieldsOfCard(card);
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
    cards.push_back(given == plain ? std::nullopt : std::optional<QString>(QString::fromUtf8(given)));
}
