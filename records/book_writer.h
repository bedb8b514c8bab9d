// Appending entries to a book in one go, for the import and copy commands: all of them in one
// transaction, so a book never holds half an import. Each kind of book that takes stores has
// its own writer; openBookWriter (records/open/book_writer_source.h) picks it by the book's name.
#pragma once

#include "records/entry_fields.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class BookWriter {
public:
    // EmptyBook refuses a book that already holds entries, checked inside the transaction, so
    // a copy never mixes its entries with others.
    enum class Into { AnyBook, EmptyBook };

    virtual ~BookWriter() = default;

    // Stores `entries` after the book's last entry, in their order, each field Null or its text
    // as given, and beside each the card `cards` gives it in "Address Cards" (made by the first
    // append that stores a card). `cards` is empty or as long as `entries`. Throws Failure, with
    // nothing stored, when any of it fails.
    // The entries as UTF-8, bound as they are, so that a copy never decodes them.
    virtual void append(const std::vector<Utf8Entry> &entries, const EntryCards &cards, Into into) = 0;
    void append(const std::vector<EntryValues> &entries, const EntryCards &cards, Into into)
    {
        HeldUtf8 held;
        append(utf8Entries(entries, held), cards, into);
    }
    void append(const std::vector<EntryValues> &entries, Into into) { append(entries, {}, into); }

    // Sets the card of each existing entry by ID (none: the entry keeps no card), in one
    // transaction; an entry gone meanwhile is passed over. Throws Failure, with nothing stored.
    virtual void replaceCards(const std::map<std::int64_t, std::optional<QString>> &cards) = 0;
    // What the book's user lacks to keep cards (make the table of cards, or write it), in the
    // server's terms; empty when nothing is lacking.
    virtual QString missingCardGrant() { return {}; }
};
