// The card of a synced entry as the sync reads and patches it: a vCard (3.0 or 4.0) kept as the
// server sent it, in which only the lines of the fields the book shows are rewritten when an
// entry changed here, so every other property (phones, e-mails, photos, unknown ones) and every
// other byte goes back to the server as it came.
//
// The five fields in a card, read as the book reads the cards it keeps (contacts/card_fields.h),
// from cards of any version:
//   FirstName, LastName  N's given and family names; when N names nobody, FN's whole text, or
//                        else ORG's first component
//   Address              of the ADR marked preferred (else the first): PO box, extended part and
//                        street, those with text, joined by ", "
//   City                 its locality
//   StateOrProvince      its region, then its postal code, joined by a space
#pragma once

#include "records/entry_fields.h"

#include <QByteArray>
#include <QString>

// The five fields the card gives; a field the card does not hold is the empty text.
EntryValues fieldsOfCard(const QByteArray &card);

// `card` with its N, FN and ADR rewritten so that fieldsOfCard gives `fields`; lines that
// already give the same values are left byte for byte. Null counts as the empty text.
QByteArray cardWithFields(const QByteArray &card, const EntryValues &fields);

// A new vCard 4.0 for an entry that has none yet.
QByteArray newCard(const EntryValues &fields, const QString &uid);

// The card's UID, empty when it has none.
QString uidOfCard(const QByteArray &card);
// `card` with the UID `uid` after its VERSION line, when it has none.
QByteArray cardWithUid(const QByteArray &card, const QString &uid);

// `card` with one more NOTE property holding `text`.
QByteArray cardWithNote(const QByteArray &card, const QString &text);

// True when two entries' fields are the same, Null and the empty text counting alike.
bool sameFields(const FieldValue &a, const FieldValue &b);
bool sameEntry(const EntryValues &a, const EntryValues &b);
