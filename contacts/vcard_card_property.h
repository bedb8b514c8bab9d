// A vCard content line of any version as a property of the card the book keeps (vCard 4.0,
// contacts/card.h): the value in UTF-8 with 4.0's escapes (2.1 escapes only ";", so its commas
// and other backslashes become escapes), CHARSET and the transfer encoding gone once undone, a
// base64 picture, logo, sound or key as a data: URI of its media type, and 2.1's bare TYPE values
// as one TYPE list.
#pragma once

#include "contacts/card.h"
#include "contacts/vcard_content_line.h"
#include "contacts/vcard_value.h"

// Throws InputError, as decodedValue does, when the value is not valid in its character set.
CardProperty cardPropertyOf(const VcardContentLine &line, VcardVersion version, const DefaultCharset &fallback);
