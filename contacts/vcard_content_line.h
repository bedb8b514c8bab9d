// The one content-line grammar of every card read: the book's own cards, the files imported and
// the cards a sync brings down. First the physical lines are unfolded into content lines, as the
// card's version says:
//
//   4.0, 3.0  a line that begins with a space or tab continues the one before; unfolding
//             removes the line break and that one character (RFC 6350 3.2, RFC 2426 2.6)
//   2.1       the same, but the white space stays (RFC 822 folding); a quoted-printable value
//             that ends in "=" goes on at the start of the next line (a soft line break), and a
//             value that ends in a lone backslash goes on in the next line as phones write it
//
// Lines end with CRLF, LF alone (files saved on Unix) or CR alone (older programs), mixed too.
// Empty lines are skipped, and a fold after one continues the line before it. VERSION may be
// written without its ".0" ("4").
// Then each content line is split into its parts by the grammar of RFC 6350 section 3.3, which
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

#include <optional>
#include <vector>

enum class VcardVersion { V21, V30, V40 };

// The longest unfolded line read; longer ones are refused, whatever they hold.
inline constexpr qsizetype kMaxVcardLineBytes = qsizetype{4} * 1024 * 1024;

struct VcardParam {
    QByteArrayView name; // "TYPE" or "ENCODING" for a bare 2.1 value
    QList<QByteArrayView> values;
};

// The parts are views into `text`, which holds the unfolded line (or refers to the file's own
// bytes when the line was not folded), so the line must outlive nothing it lends.
struct VcardContentLine {
    qsizetype line = 0;  // where the line begins in the file
    qsizetype begin = 0; // the bytes it took in the file, folds and line break included
    qsizetype end = 0;
    QByteArray text;
    QByteArrayView group;
    QByteArrayView name;
    std::vector<VcardParam> params;
    QByteArrayView value;

    // True when the property's name is `wanted` (upper case), in any letter case.
    // Asked many times of every line: the sizes and first letters are compared first, which
    // settles most (0x20 is the bit an ASCII letter's case is in).
    bool is(const char *wanted) const
    {
        const QByteArrayView w(wanted);
        return name.size() == w.size() && (w.isEmpty() || (name.front() | 0x20) == (w.front() | 0x20))
               && name.compare(w, Qt::CaseInsensitive) == 0;
    }
    // The values of the parameter `param` (upper case), all of them if it appears more than once.
    QList<QByteArrayView> paramValues(const char *param) const;
    // True when some value of `param` equals `wanted`, ignoring letter case.
    bool hasParamValue(const char *param, const char *wanted) const;
    // The name as messages show it.
    QString shownName() const { return QString::fromLatin1(name).toUpper(); }
};

// Splits an unfolded line; throws InputError naming `line` when it does not follow the grammar.
VcardContentLine parseContentLine(QByteArray text, qsizetype line);

// A line of the file as it is, without its line break; `next` is where the line after it begins.
struct PhysicalLine {
    qsizetype start = 0;
    qsizetype size = 0;
    qsizetype next = 0;
};

// The lines of `bytes`; throws InputError on a line longer than kMaxVcardLineBytes.
std::vector<PhysicalLine> physicalLines(const QByteArray &bytes);
// True when the line begins with a space or tab: it continues the one before.
bool isFoldedLine(const QByteArray &bytes, const PhysicalLine &line);
// True when the line is `marker` (upper case, "BEGIN:VCARD"), in any letter case, with no group or
// parameters.
bool isMarkerLine(const QByteArray &bytes, const PhysicalLine &line, const char *marker);
// The version a VERSION value names ("2.1", "3.0", "4.0"), or nothing.
std::optional<VcardVersion> vcardVersionNamed(QByteArrayView text);
// The content lines of lines[first] to lines[end - 1] of `bytes`, unfolded as `version` unfolds
// and split by the grammar. Throws InputError on a fold that continues nothing, a line over
// kMaxVcardLineBytes unfolded, or a line the grammar does not take; given `refused`, such a line
// (but one too long) is left out and its number listed there instead.
std::vector<VcardContentLine> unfoldedLines(const QByteArray &bytes, const std::vector<PhysicalLine> &lines,
                                            std::size_t first, std::size_t end, VcardVersion version,
                                            std::vector<qsizetype> *refused = nullptr);
