/*
 * Maps a card to the five boxes of an entry and carries edits of those boxes back. fieldsOfCard
 * reads the boxes and notes which property gave the name; patchCard takes that reading as its
 * baseline, so patchName and patchAddress can tell an edited box from an untouched one and leave
 * the rest of the card alone. Box text is plain while property values are escaped, so text passes
 * through cardText on the way out and escapedCardText on the way in. The first two boxes are the
 * names, the last three the address.
 */
#include "contacts/card_fields.h"

#include <algorithm>
#include <array>

namespace {

// ADR's components (RFC 6350 6.3.1) and N's (6.2.2).
enum AdrPart { kPoBox, kExtended, kStreet, kLocality, kRegion, kPostalCode, kCountry, kAdrParts };
// The enumerators are indexes into the split components, in the order the value lists them, and
// the last one is their number.
enum NPart { kFamily, kGiven, kAdditional, kPrefix, kSuffix, kNParts };

// The first `N` components of a structured value, as views into it (those it lacks empty):
// the fields are read from every card an import keeps, so no component becomes a string of
// its own before it is wanted.
template <std::size_t N>
std::array<QStringView, N> leadingComponents(QStringView value)
{
    std::array<QStringView, N> parts;
    std::size_t count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size() && count < N; ++i) {
        if (value[i] == u'\\') {
            ++i; // whatever follows is escaped, a semicolon too
        } else if (value[i] == u';') {
            // Once N components are found the loop ends and the rest of the value is ignored: with
            // N = 1, "Acme;Sales" gives "Acme".
            parts[count++] = value.sliced(start, i - start);
            start = i + 1;
        }
    }
    // The last component has no semicolon after it, so it is added here, unless the array is
    // already full.
    if (count < N)
        parts[count] = value.sliced(std::min(start, value.size()));
    return parts;
}

QStringList padded(QStringList parts, qsizetype size)
{
    // A list that is already longer keeps its extra components, so they survive being joined
    // again.
    while (parts.size() < size)
        parts.append(QString());
    return parts;
}

QString textOf(const FieldValue &value)
{
    return value.value_or(QString());
}

QString fullName(const QString &first, const QString &last)
{
    return joinedTexts({first, last}, u" ");
}

void setValue(Card &card, QStringView name, const QString &value, qsizetype insertAt)
{
    // An existing property gets a new value only; its group, parameters and place in the card
    // stay.
    if (CardProperty *property = card.first(name)) {
        property->value = value;
        return;
    }
    CardProperty added;
    added.name = name.toString();
    added.value = value;
    insertAt = std::min<qsizetype>(insertAt, static_cast<qsizetype>(card.properties.size()));
    card.properties.insert(card.properties.begin() + insertAt, std::move(added));
}

void patchName(Card &card, const CardFields &read, const QString &first, const QString &last)
{
    // The comparison is with the boxes as read, not with N itself, so a name shown from FN or ORG
    // and left as it was does not make the card gain an N.
    const bool firstChanged = first != textOf(read.values[0]);
    const bool lastChanged = last != textOf(read.values[1]);
    if (!firstChanged && !lastChanged)
        return;
    const CardProperty *n = card.first(u"N");
    // A name read from FN or ORG was shown whole in First Name: N gets both boxes afresh.
    QStringList parts = padded(n && read.name == CardNameSource::N ? cardComponents(n->value) : QStringList(), kNParts);
    // A new First Name drops the additional names, while a new Last Name alone keeps them. N
    // "Doe;John;Q;Dr.;" with First Name changed to "Jane" becomes "Doe;Jane;;Dr.;", and FN becomes
    // "Jane Doe".
    if (firstChanged || read.name != CardNameSource::N) {
        parts[kGiven] = escapedCardText(first);
        parts[kAdditional].clear();
    }
    if (lastChanged || read.name != CardNameSource::N)
        parts[kFamily] = escapedCardText(last);
    // This may insert into the properties and so move them in memory; `n` must not be used from
    // here on.
    setValue(card, u"FN", escapedCardText(fullName(first, last)), 0);
    const auto fn =
        std::find_if(card.properties.begin(), card.properties.end(), [](const CardProperty &p) { return p.is(u"FN"); });
    // The search above always finds FN, which was just set. The position matters only when N is
    // missing: it then goes right after FN.
    setValue(card, u"N", parts.join(u';'), (fn - card.properties.begin()) + 1);
}

void patchAddress(Card &card, const CardFields &read, const EntryValues &entry)
{
    const QString street = textOf(entry[2]);
    const QString city = textOf(entry[3]);
    const QString stateZip = textOf(entry[4]);
    const bool streetChanged = street != textOf(read.values[2]);
    const bool cityChanged = city != textOf(read.values[3]);
    const bool stateChanged = stateZip != textOf(read.values[4]);
    if (!streetChanged && !cityChanged && !stateChanged)
        return;
    CardProperty *adr = card.preferred(u"ADR");
    if (!adr) {
        CardProperty added;
        added.name = QStringLiteral("ADR");
        card.properties.push_back(std::move(added));
        // The pointer is taken after the push, which may have moved the properties; nothing is
        // added again while it is in use.
        adr = &card.properties.back();
    }
    QStringList parts = padded(cardComponents(adr->value), kAdrParts);
    if (streetChanged) {
        parts[kPoBox].clear();
        parts[kExtended].clear();
        parts[kStreet] = escapedCardText(street);
    }
    if (cityChanged)
        parts[kLocality] = escapedCardText(city);
    if (stateChanged) {
        const QString postal = cardText(parts[kPostalCode]);
        // With postal code "G1V 2M2", the new text "ON G1V 2M2" leaves the code in place and makes
        // the region "ON"; the code alone makes the region empty. The space is part of the test so
        // that a longer word merely ending in the code does not match.
        if (!postal.isEmpty() && (stateZip == postal || stateZip.endsWith(u' ' + postal))) {
            parts[kRegion] = escapedCardText(stateZip.chopped(postal.size()).trimmed());
        } else {
            // What cannot be split goes whole into the region. With the postal code emptied, the
            // box reads back exactly as typed.
            parts[kRegion] = escapedCardText(stateZip);
            parts[kPostalCode].clear();
        }
    }
    adr->removeParam(u"LABEL"); // it spelt out the address as it was
    // All components count, so a country that no box shows is enough to keep the address.
    const bool empty = std::all_of(parts.begin(), parts.end(), [](const QString &p) { return p.isEmpty(); });
    if (empty) {
        // Matched by its place in memory, so another ADR with the same content is not removed with
        // it.
        std::erase_if(card.properties, [adr](const CardProperty &p) { return &p == adr; });
        return;
    }
    adr->value = parts.join(u';');
}

} // namespace

QString joinedTexts(const QStringList &texts, QStringView separator)
{
    QString out;
    for (const QString &text : texts) {
        if (text.isEmpty())
            continue;
        // The separator depends on what is already written, so an empty text at either end or in
        // the middle leaves no stray one: "QC" and "" give "QC".
        if (!out.isEmpty())
            out += separator;
        out += text;
    }
    return out;
}

CardNameSource nameWithoutN(const QString &fullName, const QString &organisation, QString &name)
{
    if (!fullName.isEmpty()) {
        name = fullName;
        return CardNameSource::FN;
    }
    if (!organisation.isEmpty()) {
        name = organisation;
        return CardNameSource::ORG;
    }
    // `name` is left as the caller passed it.
    return CardNameSource::None;
}

CardFields fieldsOfCard(const Card &card)
{
    CardFields fields;
    // Every box starts as empty text rather than Null, including those for which the card has no
    // property.
    fields.values.fill(QString());
    if (const CardProperty *n = card.first(u"N")) {
        const std::array<QStringView, kNParts> parts = leadingComponents<kNParts>(n->value);
        fields.values[0] = cardText(parts[kGiven]);
        fields.values[1] = cardText(parts[kFamily]);
        // An N holding only a prefix, suffix or additional name counts as naming nobody, and the
        // search goes on to FN and ORG.
        if (!fields.values[0]->isEmpty() || !fields.values[1]->isEmpty())
            fields.name = CardNameSource::N;
    }
    if (fields.name == CardNameSource::None) {
        const CardProperty *fn = card.first(u"FN");
        const CardProperty *org = card.first(u"ORG");
        QString name;
        fields.name = nameWithoutN(fn ? cardText(fn->value) : QString(),
                                   org ? cardText(leadingComponents<1>(org->value)[0]) : QString(), name);
        if (fields.name != CardNameSource::None)
            fields.values[0] = name;
    }
    if (const CardProperty *adr = card.preferred(u"ADR")) {
        const std::array<QStringView, kAdrParts> parts = leadingComponents<kAdrParts>(adr->value);
        fields.values[2] =
            joinedTexts({cardText(parts[kPoBox]), cardText(parts[kExtended]), cardText(parts[kStreet])}, u", ");
        fields.values[3] = cardText(parts[kLocality]);
        fields.values[4] = joinedTexts({cardText(parts[kRegion]), cardText(parts[kPostalCode])}, u" ");
        fields.address = true;
    }
    return fields;
}

void patchCard(Card &card, const EntryValues &entry)
{
    // Read once before any change: both patches need the boxes as they were, and patchName already
    // alters the card.
    const CardFields read = fieldsOfCard(card);
    patchName(card, read, textOf(entry[0]), textOf(entry[1]));
    patchAddress(card, read, entry);
}

Card cardOfEntry(const EntryValues &entry)
{
    const QString first = textOf(entry[0]);
    const QString last = textOf(entry[1]);
    Card card;
    // FN is written even when both names are empty, as vCard 4.0 requires one.
    card.properties.push_back({{}, QStringLiteral("FN"), {}, escapedCardText(fullName(first, last))});
    if (!first.isEmpty() || !last.isEmpty())
        card.properties.push_back({{},
                                   QStringLiteral("N"),
                                   {},
                                   escapedCardText(last) + u';' + escapedCardText(first) + QStringLiteral(";;;")});
    if (!textOf(entry[2]).isEmpty() || !textOf(entry[3]).isEmpty() || !textOf(entry[4]).isEmpty())
        card.properties.push_back({{},
                                   QStringLiteral("ADR"),
                                   {},
                                   QStringLiteral(";;") + escapedCardText(textOf(entry[2])) + u';'
                                       + escapedCardText(textOf(entry[3])) + u';' + escapedCardText(textOf(entry[4]))
                                       + QStringLiteral(";;")});
    return card;
}
