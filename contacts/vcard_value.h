// A vCard property's value as text. In order: the transfer encoding is undone (2.1's
// quoted-printable, RFC 2045 section 6.7, or base64), the bytes are checked as UTF-8 or
// converted from the CHARSET the property names, then a structured value is split at its
// unescaped semicolons and the escapes of the components it needs are undone:
//
//   4.0 and 3.0 (RFC 6350 3.4, RFC 2426 4):  \\  \,  \;  \n  \N
//   2.1:                                       \;  (and \\, as phones write it)
//
// A backslash before any other character stays as written. An unescaped comma separates the
// items of a list component; the items are kept together with their commas, as one text.
#pragma once

#include "contacts/input_charset.h"
#include "contacts/vcard_content_line.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <set>
#include <utility>
#include <vector>

// The character set of values that name no CHARSET: `name` (--charset) for every such value
// when `always`; otherwise, for a value that is not valid UTF-8, the code page told from the
// bytes of `file` (input_charset.h) the first time one is met. `used` counts the values read in it.
struct DefaultCharset {
    QByteArray name;
    bool always = false;
    const QByteArray *file = nullptr;
    bool mend = false; // a value no box shows that is not valid in its set is mended, not refused
    mutable std::optional<InputCharset> told;
    mutable std::set<qsizetype> used; // the lines of the values read in it
    // The values mendedValue kept though they were not valid in their set: line and why.
    mutable std::vector<std::pair<qsizetype, QString>> mended;

    // The set to read a value in that is not valid UTF-8; empty when there is none.
    QByteArray forInvalid() const
    {
        if (!name.isEmpty() || !file)
            return name;
        if (!told)
            told = detectedCodePage(*file);
        return told->name.toLatin1();
    }
};

// The value as valid UTF-8, its transfer encoding and character set undone (most often the
// line's own bytes, not copied). Throws InputError naming the line when the bytes are not valid
// in their encoding or charset.
QByteArray decodedValue(const VcardContentLine &content, const DefaultCharset *fallback = nullptr);
// The same for a value no box shows, which a file is never refused for: bytes that are not valid
// in their set are listed in `fallback.mended` and read as well as can be (each bad byte as
// U+FFFD). Throws InputError only for a transfer encoding that cannot be undone.
QByteArray mendedValue(const VcardContentLine &content, const DefaultCharset &fallback);
// The components of a structured value such as N or ADR: views into `value`, split at its
// unescaped semicolons.
QList<QByteArrayView> valueComponents(QByteArrayView value);
// A component, or a whole text value such as FN, as text with the escapes of `version` undone.
QString unescapedText(QByteArrayView value, VcardVersion version);
