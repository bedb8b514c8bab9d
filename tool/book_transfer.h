// The three commands, between books opened by name (a file of any kind the record core reads,
// or a server URI) and files of contacts. Each throws Failure or InputError when it fails;
// nothing is stored then.
#pragma once

#include "records/entry_fields.h"
#include "tool/command_line.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Every entry of the existing book `name`, in the book's order.
std::vector<EntryValues> readBookEntries(const QString &name);

// The book's entries as a file of `format`, in the book's order; CSV gives each entry's ID.
QByteArray exportBook(const QString &name, ContactFormat format);

struct ReadContacts {
    std::vector<EntryValues> entries;
    QStringList ignoredColumns;
};
ReadContacts readContacts(const QByteArray &bytes, ContactFormat format);

// Appends `entries` to the book `name`, a new one when no file has the name.
void importInto(const QString &name, const std::vector<EntryValues> &entries);

// Every entry of `from` into `to`, which must hold none yet; what `to` then holds is read back
// and compared, Null and the empty text apart. Returns the number of entries copied.
std::size_t copyBook(const QString &from, const QString &to);
