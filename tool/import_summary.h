// What an import or a dry run says on the standard error when it is done: where the five fields
// came from, what the cards keep beyond them (counted by property), what was left out and why,
// each card or row skipped with its line, and the character set when it was not Unicode.
#pragma once

#include "contacts/contacts_read.h"

#include <QString>
#include <QStringList>

// The lines, without the tool's prefix; `file` as messages show it.
QStringList importSummary(const ContactsRead &read, const QString &file);
