// A card as another program wrote it (a CardDAV server's, of any version), read and patched in
// its own text: the five fields are read from it by the one grammar and the card model's field
// rules (card_fields.h), as an import reads them, and when an entry changed only the lines of
// the fields whose values change are rewritten (N, FN, the preferred ADR), so every other
// property (phones, e-mails, photos, unknown ones) and every other byte stays as it came.
//
// A rewritten line keeps its group and parameters as written unless they named the value's
// character set or encoding; in a 2.1 card a value with more than ASCII names CHARSET=UTF-8, and
// one with a line break is written quoted-printable.
#pragma once

#include "contacts/field_values.h"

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
