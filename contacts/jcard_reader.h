// Reads jCard (RFC 7095): a JSON ["vcard", [properties]] or an array of them, each property
// [name, {parameters}, type, value...], into cards (vCard 4.0, card.h) and entries as the vCard
// reader does. A structured value (N, ADR) is an array of components, each a text or an array
// of texts; several values are a list. The "group" parameter is the property's group.
#pragma once

#include "contacts/contacts_read.h"

#include <QByteArray>

// `bytes` is UTF-8 (input_charset.h converts a file with a byte order mark first). Throws
// InputError when the JSON is broken (naming its line) or a card is not of jCard's shape; with
// `skipBad` a card of another shape is listed and the next one read.
ContactsRead readJcardFile(const QByteArray &bytes, const ReadOptions &options);
