// Writes entries as LDIF (RFC 2849) content records, as desktop mail programs read them: the dn
// the card kept (else "cn=<full name>" and the first e-mail), the object classes it kept (else
// top, person, organizationalPerson, inetOrgPerson and mozillaAbPersonAlpha), then an attribute
// for each property of ldif_attributes.h and each X-LDIF- property, in the card's order; the
// first e-mail is mail, the second mozillaSecondEmail, the home address the mozillaHome
// attributes and the first other one the work attributes. Properties LDIF has no attribute for
// are left out. A value that is not plain ASCII, or begins with a space, ":" or "<", or ends in
// a space, is base64 ("::"); lines are folded at 76 octets, each record ended by a blank line.
#pragma once

#include "contacts/byte_sink.h"
#include "contacts/card.h"
#include "contacts/field_values.h"

// Appends the record of the entry: `kept`, its own card, with the fields patched in
// (card_fields.h), or one made of the fields alone.
void appendLdif(ByteSink &out, const Utf8Entry &entry, const Card *kept = nullptr);
void appendLdif(QByteArray &out, const EntryValues &entry, const Card *kept = nullptr);

inline constexpr qsizetype kLdifFoldOctets = 76;
