// What jCard (RFC 7095) and xCard (RFC 6351) share on the way to a card: a property's value
// type named beside its value, written in vCard 4.0 as VALUE= only when it is not the
// property's default, and text values escaped as 4.0 escapes them.
#pragma once

#include "contacts/card.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Adds VALUE=`type` to `property` unless `type` is the default of its name or "unknown".
void addValueType(CardProperty &property, const QString &type);

// A value of one or more items (joined by commas) or of components (joined by semicolons),
// each item escaped when the type is text.
QString cardValueOfItems(const QStringList &items, const QString &type);

// True when `name` may name a property, parameter or group: letters, digits and "-".
bool isCardName(const QString &name);

// A parameter value as vCard 4.0 writes it (RFC 6868): "^" as "^^", a line break as "^n" and
// a double quote as "^'".
QString caretEncoded(const QString &value);

// Throws InputError naming `line` unless `card`, written as vCard 4.0, reads as one under the
// vCard reader's rules (the parts N and ADR have, PREF, control characters): what jCard and
// xCard bring in must export as a card that reads back.
void requireVcardRules(const Card &card, qsizetype line);
// The same for the card's text as Card::appendTo writes it.
void requireVcardRules(const QByteArray &cardText, qsizetype line);
