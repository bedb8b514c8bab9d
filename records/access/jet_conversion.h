// Carrying a Jet address book over into our SQLite format, and the read-only copy used when the
// user keeps the Access file as it is.
//
// The conversion writes a new book to a temporary file beside the original, reads every value
// back, syncs it, and only then keeps the original under a backup name and puts the new file in
// its place. A failure at any step removes the temporary file and renames nothing.
#pragma once

#include "records/access/jet_book.h"
#include "records/sqlite/sqlite_recordset.h"

#include <functional>
#include <memory>

enum class ConversionStep { Write, Check, Sync, KeepOriginal, Replace };

// Called after each step but the last (giving the new book the file's name); tests throw from
// it to make that step fail.
using ConversionProbe = std::function<void(ConversionStep)>;

// "Addresses (Access original).mdb" beside "Addresses.mdb", with a number added when a file of
// that name exists already.
QString backupNameFor(const QString &path);

// Converts the book read from `path` in place. Returns the backup name the original now has.
// Throws Failure saying what failed; then the file at `path` is the untouched original.
QString convertJetBook(const QString &path, const JetBook &book, const ConversionProbe &probe = {});

// The entries in a private in-memory book that refuses every store, naming `path` as read-only.
std::unique_ptr<SqliteRecordset> openReadOnlyCopy(const QString &path, const JetBook &book);
