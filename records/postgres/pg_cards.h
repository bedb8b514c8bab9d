// The table of cards beside a server book's "Addresses", made by the first store that needs it:
//
//   CREATE TABLE "Address Cards" ("ID" bigint PRIMARY KEY REFERENCES "Addresses" ON DELETE CASCADE,
//                                 "Card" text NOT NULL)
//
// The server removes a card with its entry, in the deleting statement's own transaction.
#pragma once

#include "records/book_cards.h"

#include <libpq-fe.h>

// Makes the table when the book has none yet; inside the caller's transaction.
void ensurePgCardTable(PGconn *conn);
// Every card of the book the URI names.
StoredCards readPgCards(const QString &uri);
