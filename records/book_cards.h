// The cards kept beside the entries of a book ("Address Cards": per entry ID the vCard 4.0 text
// of the card the entry came from, card.h). The window never reads them; an edit in it changes
// only the five fields, and its Delete removes the card with the entry. Export and copy read
// them here; the book writer (book_writer.h) stores them.
#pragma once

#include <QString>

#include <cstdint>
#include <map>

using StoredCards = std::map<std::int64_t, QString>;

// Every card the existing book `name` keeps, by entry ID; none for a book from before cards
// were kept (no such table) or for an Access file. Throws Failure when the book cannot be read.
StoredCards readStoredCards(const QString &name);
