// A file of cards in any of the forms read: vCard (2.1, 3.0, 4.0), jCard, xCard or LDIF, told by
// the start of its text ("[" is jCard, "<" xCard, "dn:", "version:" or a "#" comment LDIF,
// anything else vCard), after a byte
// order mark of UTF-8, UTF-16 or UTF-32, or in UTF-16 without one (input_charset.h).
#pragma once

#include "contacts/contacts_read.h"

#include <QByteArray>

// Throws InputError as the reader of the file's form does.
ContactsRead readCardFile(const QByteArray &bytes, const ReadOptions &options);
