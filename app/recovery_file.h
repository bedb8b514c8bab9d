// An entry that could not be stored when the program ended without anybody asking (a signal, a
// log-out) is kept as a vCard in the recovery folder, which addressbook-tool imports. The next
// start says once where it is: each card comes with a small marker file until then.
#pragma once

#include "records/entry_fields.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// `entry` as the card a recovery file holds.
QByteArray recoveryCard(const EntryValues &entry);

// Writes `entry` into a new file in `folder`, made when missing, and returns the file's path.
// Throws Failure when it cannot be written.
QString writeRecoveryCard(const QString &folder, const EntryValues &entry);

// The cards in `folder` nobody was told of yet; their markers go, so each is named only once.
QStringList takeUntoldRecoveryCards(const QString &folder);
