// The three commands, between books opened by name (a file of any kind the record core reads,
// or a server URI) and files of contacts. Each throws Failure or InputError when it fails;
// nothing is stored then.
#pragma once

#include "contacts/byte_sink.h"
#include "contacts/contacts_read.h"
#include "records/book_writer.h"
#include "records/entry_fields.h"
#include "tool/command_line.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Every entry of the existing book `name`, in the book's order.
std::vector<EntryValues> readBookEntries(const QString &name);

struct ExportCounts {
    std::size_t entries = 0;
    std::size_t fromCards = 0;    // written from the card kept for them, the fields patched in
    std::size_t damagedCards = 0; // kept cards that could not be read: written from the fields
};

// The book's entries as a file of `format`, in the book's order; CSV gives each entry's ID. A
// vCard is the entry's kept card with the five fields patched in (card_fields.h), or the
// fields alone for an entry without one.
QByteArray exportBook(const QString &name, ContactFormat format, ExportCounts *counts = nullptr);
// The same file handed to `drain` in pieces as it is made, so that it is never held whole; when
// it throws, what `drain` was given is no whole file.
void exportBook(const QString &name, ContactFormat format, const ByteSink::Drain &drain,
                ExportCounts *counts = nullptr);

using ReadContacts = ContactsRead;
// A vCard file may be jCard or xCard as well: told by its first character ("[" or "<").
ContactsRead readContacts(const QByteArray &bytes, ContactFormat format, const ReadOptions &options = {});

// Appends `entries` to the book `name`, a new one when no file has the name, each with its card.
void importInto(const QString &name, const std::vector<EntryValues> &entries, const EntryCards &cards = {});

// Every entry of `from` into `to`, which must hold none yet, each with its card; what `to`
// then holds is read back and compared, Null and the empty text apart. Returns the number of
// entries copied.
std::size_t copyBook(const QString &from, const QString &to);
