// The card an entry came from, kept whole beside it: a vCard 4.0 (RFC 6350) as a list of
// properties, each with its group, name, parameters and value exactly as written, so that a card
// read and written again is the same card, X- and unknown properties included. The book keeps
// its text ("Address Cards"); the five fields are read from it and patched into it by
// card_fields.h.
//
// A value is kept in its written, escaped form: "\," "\;" "\\" "\n" stay escapes and an
// unescaped comma or semicolon still separates list items and components. cardComponents and
// cardText read it as text; escapedCardText writes text back.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct CardParam {
    QString name;
    QStringList values; // unquoted; RFC 6868 "^" escapes stay as written
};

struct CardProperty {
    QString group; // "item1" of "item1.TEL", or empty
    QString name;  // as written; names compare without letter case
    std::vector<CardParam> params;
    QString value; // escaped, as written in 4.0

    bool is(QStringView wanted) const
    {
        return name.size() == wanted.size() && name.compare(wanted, Qt::CaseInsensitive) == 0;
    }
    // Every value of the parameter `param`, in order, from each time it is given.
    QStringList paramValues(QStringView param) const;
    bool hasParamValue(QStringView param, QStringView wanted) const;
    void removeParam(QStringView param);
};

class Card {
public:
    // The card's properties in order, without BEGIN, VERSION and END.
    std::vector<CardProperty> properties;

    // Reads a vCard 4.0 as text() writes it (lines folded or not, CR LF or LF); nothing when the
    // text is not one card of version 4.0.
    static std::optional<Card> parse(const QString &text);
    // BEGIN:VCARD, VERSION:4.0, the properties and END:VCARD, each line ended by CR LF and
    // folded at 75 octets without splitting a character.
    QString text() const;
    // The same text appended to `out` as UTF-8.
    void appendTo(QByteArray &out) const;

    // The first property of that name, or null.
    const CardProperty *first(QStringView name) const;
    CardProperty *first(QStringView name);
    // The property of that name marked preferred (PREF=1, the lowest number winning, or
    // TYPE=pref as 3.0 and 2.1 mark it), else the first; null when there is none.
    const CardProperty *preferred(QStringView name) const;
    CardProperty *preferred(QStringView name);
    // How many properties have that name.
    int count(QStringView name) const;
};

// The components of a structured value (N, ADR, ORG), split at unescaped semicolons, each
// still escaped.
QStringList cardComponents(const QString &value);
// An escaped value or component as text: "\n" is a line break, "\\" "\," "\;" the character;
// a backslash before anything else stays.
QString cardText(QStringView value);
// Text as an escaped value or component: backslash, comma, semicolon and line breaks escaped.
QString escapedCardText(QStringView text);

// Appends `line` to `out` folded as text() folds: at most 75 octets a line, a continuation
// beginning with a space, never inside a UTF-8 sequence; CR LF after the last piece.
void appendFoldedCardLine(QByteArray &out, const QByteArray &line);

inline constexpr qsizetype kCardFoldOctets = 75;

// The same fold for a line given in parts: appends the pieces of `line` that are certain, each
// followed by CR LF and a space, and returns how much of `line` they took; the rest waits for
// the line's next part. `room` is what the line's current piece may still take (kCardFoldOctets
// at its start), carried from part to part.
qsizetype appendFoldedPieces(QByteArray &out, QByteArrayView line, qsizetype &room);
