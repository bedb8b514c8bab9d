// Writes an entry as a vCard 4.0 (RFC 6350): FN, N and ADR, UTF-8, each line ended by CRLF and
// folded at 75 octets without splitting a character. Commas, semicolons, backslashes and line
// breaks are escaped. A field that is Null is left out, and so is one holding the empty text
// (ADR's street, locality and region are empty components then; no N or ADR at all when none
// of their fields has text). FN, which a vCard must have, is the first and last name with a
// space between.
#pragma once

#include "contacts/byte_sink.h"
#include "contacts/card.h"
#include "contacts/field_values.h"

#include <QByteArray>

// Appends the card to `out`: `kept`, the entry's own card, with the fields patched in
// (card_fields.h), or one made of the fields alone. Throws Failure naming the field when a value
// holds a control character other than tab and line breaks, which a vCard cannot carry.
void appendVcard(ByteSink &out, const Utf8Entry &entry, const Card *kept = nullptr);
void appendVcard(QByteArray &out, const EntryValues &entry, const Card *kept = nullptr);

inline constexpr qsizetype kVcardFoldOctets = kCardFoldOctets;
