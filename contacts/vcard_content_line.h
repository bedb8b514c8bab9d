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
#include <QByteArrayView>
#include <QList>

#include <vector>

struct VcardParam {
    QByteArrayView name; // "TYPE" or "ENCODING" for a bare 2.1 value
    QList<QByteArrayView> values;
};

// The parts are views into `text`, which holds the unfolded line (or refers to the file's own
// bytes when the line was not folded), so the line must outlive nothing it lends.
struct VcardContentLine {
    qsizetype line = 0; // where the line begins in the file
    QByteArray text;
    QByteArrayView group;
    QByteArrayView name;
    std::vector<VcardParam> params;
    QByteArrayView value;

    // True when the property's name is `wanted` (upper case), in any letter case.
    bool is(const char *wanted) const { return name.compare(wanted, Qt::CaseInsensitive) == 0; }
    // The values of the parameter `param` (upper case), all of them if it appears more than once.
    QList<QByteArrayView> paramValues(const char *param) const;
    // True when some value of `param` equals `wanted`, ignoring letter case.
    bool hasParamValue(const char *param, const char *wanted) const;
    // The name as messages show it.
    QString shownName() const { return QString::fromLatin1(name).toUpper(); }
};

// Splits an unfolded line; throws InputError naming `line` when it does not follow the grammar.
VcardContentLine parseContentLine(QByteArray text, qsizetype line);
