// Reads LDIF (RFC 2849) content records into entries, each with the card of its attributes
// (ldif_attributes.h says which property each goes into). The grammar read:
//
//   ldif       = [version SEP] record *(1*SEP record) *SEP
//   version    = "version:" *SPACE "1"
//   record     = "dn:" value SEP 1*(attrval SEP)
//   attrval    = description ":" *SPACE SAFE-STRING     ; a value as it is
//              / description "::" *SPACE BASE64-STRING  ; any bytes, base64
//   description = name *(";" option)
//
// A line that begins with one space continues the line before it, that space dropped (a fold);
// a line that begins with "#" is a comment, folds of it included; lines end with CR LF or LF.
// A change record (changetype:, control:) and a value given by URL (":<") are refused with the
// line. Text values are UTF-8 (the file's character set as input_charset.h finds it); a base64
// value that is no UTF-8 text is kept as binary (a photo as a data: URI).
#pragma once

#include "contacts/contacts_read.h"

#include <QByteArray>

// Throws InputError on the first line that breaks the grammar; with `skipBad` a bad record is
// listed in the report and the next one read.
ContactsRead readLdifFile(const QByteArray &bytes, const ReadOptions &options);

// True when the text begins as LDIF does: a comment, a version line or a dn.
bool looksLikeLdif(QByteArrayView text);
