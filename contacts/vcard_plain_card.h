// The fast way through the most common cards. The one the book's own export writes for an entry
// without a card of its own: FN, N and ADR, without groups or parameters, each escaped as
// cardOfEntry escapes it. Such a card says no more than its five fields, so it is not kept, and
// its fields are read straight from the file's lines, before any content line is split. The same
// card with more lines (a phone, an e-mail address, a note), each of which the whole way would
// keep exactly as written (vcard_verbatim_line.h): its fields are read the same way, and the card
// kept is written from its lines as they are.
#pragma once

#include "contacts/field_values.h"
#include "contacts/vcard_content_line.h"
#include "contacts/vcard_value.h"

#include <QByteArray>
#include <QVarLengthArray>

#include <optional>
#include <vector>

struct PlainCard {
    EntryValues values;
    bool named = false;   // N named somebody
    bool address = false; // an ADR was there
    // When the card has lines beyond FN, N and ADR: the card kept, as UTF-8 text in the form
    // Card::text() writes, and the names of those lines, in order. Empty otherwise.
    QByteArray card;
    QVarLengthArray<QByteArrayView, 8> keptNames;
};

// The fields, when lines[first] to lines[end - 1] of `bytes` (the lines between BEGIN and END)
// are such a card of 3.0 or 4.0, whose FN, N and ADR are those cardOfEntry(fields) writes;
// nothing otherwise, and then the card takes the whole way. Such a card has no folded line and
// only valid UTF-8 (but for a plain card's fields, read as the whole way reads them), so
// nothing read here could have been read otherwise, nor refused.
std::optional<PlainCard> plainCardOf(const QByteArray &bytes, const std::vector<PhysicalLine> &lines, std::size_t first,
                                     std::size_t end, VcardVersion version, const DefaultCharset &fallback);
