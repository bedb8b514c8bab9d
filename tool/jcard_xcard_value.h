// What jCard (RFC 7095) and xCard (RFC 6351) share on the way to a card: a property's value
// type named beside its value, written in vCard 4.0 as VALUE= only when it is not the
// property's default, and text values escaped as 4.0 escapes them.
#pragma once

#include "records/card.h"

#include <QString>
#include <QStringList>

// Adds VALUE=`type` to `property` unless `type` is the default of its name or "unknown".
void addValueType(CardProperty &property, const QString &type);

// A value of one or more items (joined by commas) or of components (joined by semicolons),
// each item escaped when the type is text.
QString cardValueOfItems(const QStringList &items, const QString &type);
