/*
 * Gathers what a reader finds into two parallel lists, entries and kept cards, plus the summary's
 * counts. addCard takes a parsed card, reads its fields, gives it an FN if it lacks one, counts
 * the sources, and keeps the card's text unless the fields alone would rebuild it. addPlain serves
 * a caller that already has the values. Both append once to each list, so one index means the same
 * contact in both.
 */
#include "contacts/contacts_read.h"

#include "contacts/card_fields.h"
#include "contacts/input_error.h"

#include <algorithm>

namespace {

// ADR is not named here because only the preferred one fills the fields; addCard excludes that one
// by its address, and a second ADR counts as kept.
bool isFieldProperty(const CardProperty &property)
{
    return property.is(u"FN") || property.is(u"N");
}

// The name as the summary counts it, in upper case; most names already are.
QString upperName(const QString &name)
{
    const bool upper =
        std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80 && !(c >= u'a' && c <= u'z'); });
    return upper ? name : name.toUpper();
}

// Parameters on either side make the two differ, even identical ones.
bool sameProperty(const CardProperty &a, const CardProperty &b)
{
    return a.group == b.group && a.name == b.name && a.params.empty() && b.params.empty() && a.value == b.value;
}

// True when the card is the one cardOfEntry makes of its fields: keeping it would add nothing.
// Most cards hold more, which the first look sees without building anything.
bool holdsOnlyTheFields(const Card &card, const EntryValues &fields)
{
    if (card.properties.size() > 3)
        return false;
    for (const CardProperty &property : card.properties) {
        if (!property.params.empty() || !property.group.isEmpty()
            || !(property.is(u"FN") || property.is(u"N") || property.is(u"ADR")))
            return false;
    }
    const Card plain = cardOfEntry(fields);
    // Length and order count too, so a card with a repeated FN is kept.
    return std::equal(card.properties.begin(), card.properties.end(), plain.properties.begin(), plain.properties.end(),
                      sameProperty);
}

} // namespace

void ContactsRead::addCard(Card card, qsizetype line)
{
    const CardFields fields = fieldsOfCard(card);
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        for (const QChar c : *fields.values[f]) {
            const char16_t u = c.unicode();
            // Nothing has been appended or counted yet, so a throw leaves the lists and the report
            // as they were.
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
    // Taken after the FN insertion, which may move the properties and would leave an earlier
    // pointer dangling.
    const CardProperty *shownAdr = card.preferred(u"ADR");
    for (const CardProperty &property : card.properties) {
        if (!isFieldProperty(property) && &property != shownAdr)
            countKept(property.name);
    }
    entries.push_back(fields.values);
    cards.push_back(holdsOnlyTheFields(card, fields.values) ? std::nullopt : std::optional<QString>(card.text()));
}

// Takes the values as given, without addCard's control character test, and does not count a given
// card's other properties.
void ContactsRead::addPlain(EntryValues values, bool named, bool address, std::optional<QString> card)
{
    report.namesFromN += named ? 1 : 0;
    report.addressesFromAdr += address ? 1 : 0;
    entries.push_back(std::move(values));
    cards.push_back(std::move(card));
}

void ContactsRead::countKept(const QString &name, int times)
{
    report.kept[upperName(name)] += times;
}
