// A vCard property's value as text. In order: the transfer encoding is undone (2.1's
// quoted-printable, RFC 2045 section 6.7, or base64), the bytes are decoded in the CHARSET the
// property names (UTF-8 when it names none), then a structured value is split at its unescaped
// semicolons and the escapes are undone:
//
//   4.0 and 3.0 (RFC 6350 3.4, RFC 2426 4):  \\  \,  \;  \n  \N
//   2.1:                                       \;  (and \\, as phones write it)
//
// A backslash before any other character stays as written. An unescaped comma separates the
// items of a list component; the items are kept together with their commas, as one text.
#pragma once

#include "tool/vcard_content_line.h"

#include <QString>
#include <QStringList>

enum class VcardVersion { V21, V30, V40 };

// Throws InputError naming the line when the bytes are not valid in their encoding or charset.
QString decodedValue(const VcardContentLine &content);
// The same check, for a property that is left out.
void checkDecodable(const VcardContentLine &content);
// The components of a structured value such as N or ADR.
QStringList valueComponents(const QString &value, VcardVersion version);
// A plain text value such as FN.
QString unescapedText(const QString &value, VcardVersion version);
