// Reads vCards 2.1, 3.0 and 4.0 as phones and mail programs write them into cards (vCard 4.0,
// card.h) and entries (the five fields as card_fields.h reads them). Every property is kept,
// its group and parameters too. A value that is missing or empty is the empty text, as a box
// left empty in a new entry.
#pragma once

#include "contacts/contacts_read.h"
#include "contacts/field_values.h"
#include "contacts/vcard_content_line.h"

#include <QByteArray>

#include <vector>

// A file of vCards, in order, each with its card (card.h) and its five fields read from it
// (card_fields.h). The file may begin with a byte order mark (input_charset.h); a value that
// names no CHARSET and is not valid UTF-8 is read in the code page told from the file's bytes,
// or in --charset's. Throws InputError on the first line that is not a vCard as the grammar
// beside the reader describes, or holds text that is not valid in its character set; with
// `skipBad` that card is listed in the report and the next one read.
ContactsRead readVcardFile(const QByteArray &bytes, const ReadOptions &options);
// The entries alone, every card read strictly.
std::vector<EntryValues> readVcards(const QByteArray &bytes);
