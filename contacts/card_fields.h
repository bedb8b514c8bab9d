// The five fields of an entry read from its card, and written back into it, as a person would
// fill the boxes from a business card:
//
//   First Name   N's given name; when N is missing or names nobody, the whole FN; without
//                an FN, the organisation (ORG's first component), so no card reads as empty
//   Last Name    N's family name
//   Address      of the preferred ADR (card.h): its PO box, extended part and street, those
//                that have text, joined by ", " ("Suite D2-630, 2875 Laurier")
//   City         its locality
//   State / Zip  its region, then its postal code, joined by a space ("QC G1V 2M2")
//
// Whatever else the card holds (phones, e-mails, the country, other addresses, N's other parts)
// does not show in a box and stays in the card.
#pragma once

#include "contacts/card.h"
#include "contacts/field_values.h"

// Where a card's name came from.
enum class CardNameSource { N, FN, ORG, None };

struct CardFields {
    EntryValues values; // each the empty text when the card has nothing for it
    CardNameSource name = CardNameSource::None;
    bool address = false; // an ADR filled Address, City and State / Zip
};

CardFields fieldsOfCard(const Card &card);

// Writes `entry` into `card`, touching only what changed: when the fields read from the card
// are those of the entry, the card stays as it is. A changed name sets N's family and given
// name and FN; a changed address sets the preferred ADR's street (its PO box and extended part
// emptied, as they were shown joined to it), its locality, and its region and postal code (the
// postal code kept when the new text still ends with it). A Null field counts as the empty text.
void patchCard(Card &card, const EntryValues &entry);

// The First Name of a contact whose N names nobody: its full name (FN, a CSV's display name),
// else its organisation's name; and where that came from.
CardNameSource nameWithoutN(const QString &fullName, const QString &organisation, QString &name);

// The texts of `texts` that are not empty, joined by `separator` (how the boxes join a card's parts).
QString joinedTexts(const QStringList &texts, QStringView separator);

// The card of an entry that came without one: FN (first and last name with a space between),
// N when a name has text, ADR (street, locality, region) when one of those has text.
Card cardOfEntry(const EntryValues &entry);
