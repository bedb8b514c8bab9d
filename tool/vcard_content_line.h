// One vCard content line, split into its parts by the grammar of RFC 6350 section 3.3, which
// RFC 2426 (3.0) and vCard 2.1 share in all that matters here:
//
//   contentline = [group "."] name *(";" param) ":" value CRLF
//   group       = 1*(ALPHA / DIGIT / "-")
//   name        = 1*(ALPHA / DIGIT / "-")                 ; IANA and X- names alike
//   param       = param-name "=" param-value *("," param-value)
//               / param-value                             ; 2.1's bare "HOME", "QUOTED-PRINTABLE"
//   param-name  = 1*(ALPHA / DIGIT / "-")
//   param-value = *SAFE-CHAR / DQUOTE *QSAFE-CHAR DQUOTE
//   SAFE-CHAR   = WSP / "!" / %x23-39 / %x3C-7E / NON-ASCII   ; no CTL, DQUOTE, ";" or ":"
//   QSAFE-CHAR  = WSP / "!" / %x23-7E / NON-ASCII              ; no CTL or DQUOTE
//
// An unquoted value list is split at its commas. The value stays as written (escaped, maybe
// quoted-printable) for the property's own decoding.
#pragma once

#include <QByteArray>
#include <QList>

#include <vector>

struct VcardParam {
    QByteArray name; // upper case; "TYPE" or "ENCODING" for a bare 2.1 value
    QList<QByteArray> values;
};

struct VcardContentLine {
    qsizetype line = 0; // where the line begins in the file
    QByteArray group;
    QByteArray name; // upper case
    std::vector<VcardParam> params;
    QByteArray value;

    // The values of the parameter `name` (upper case), all of them if it appears more than once.
    QList<QByteArray> paramValues(const char *name) const;
    // True when some value of `name` equals `wanted`, ignoring letter case.
    bool hasParamValue(const char *name, const char *wanted) const;
};

// Splits an unfolded line; throws InputError naming `line` when it does not follow the grammar.
VcardContentLine parseContentLine(const QByteArray &text, qsizetype line);
