// The table of cards beside an SQLite book's Addresses, made by the first store that needs it:
//
//   CREATE TABLE "Address Cards" (ID INTEGER PRIMARY KEY, Card TEXT NOT NULL)
//
// ID is the entry's ID; the card goes with the entry in the same transaction (SQLite keeps no
// foreign key here, so the deletion says so itself). SQLite may give a new entry the ID of the
// last one deleted, so every new entry also removes a card left at its ID by a program from
// before cards.
#pragma once

#include "records/book_cards.h"

#include <sqlite3.h>

#include <QString>

#include <cstdint>

// Makes the table when the book has none yet; inside the caller's transaction.
void ensureSqliteCardTable(sqlite3 *db);
bool hasSqliteCardTable(sqlite3 *db);
// Removes the card of entry `id`, if the book keeps cards; inside the caller's transaction.
void deleteSqliteCard(sqlite3 *db, std::int64_t id);
// Every card of the SQLite book `name`, opened read-only for this.
StoredCards readSqliteCards(const QString &name);

inline constexpr const char *kSqliteInsertCard = R"(INSERT OR REPLACE INTO "Address Cards" (ID, Card) VALUES (?1, ?2))";
