// Reads vCards 2.1, 3.0 and 4.0 as phones and mail programs write them into entries:
//
//   FirstName  N's given name; the whole FN when N is missing or names nobody
//   LastName   N's family name
//   Address    ADR's street     (of the ADR marked preferred, else the first)
//   City       ADR's locality
//   StateOrProvince  ADR's region
//
// Groups ("item1.ADR") are read as the property itself; other properties are checked and left
// out. A value that is missing or empty is the empty text, as a box left empty in a new entry.
#pragma once

#include "records/entry_fields.h"

#include <QByteArray>

#include <vector>

// A file of vCards, in order. Throws InputError on the first line that is not a vCard as the
// grammar beside the reader describes, or holds text that is not valid in its character set.
std::vector<EntryValues> readVcards(const QByteArray &bytes);

// The longest unfolded line read; longer ones are refused, whatever they hold.
inline constexpr qsizetype kMaxVcardLineBytes = qsizetype{4} * 1024 * 1024;
