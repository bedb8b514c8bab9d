// Appending entries to a book in one go, for the import and copy commands: all of them in one
// transaction, so a book never holds half an import. Each kind of book that takes stores has
// its own writer; openBookWriter (records/open/book_writer_source.h) picks it by the book's name.
#pragma once

#include "records/entry_fields.h"

#include <QString>

#include <memory>
#include <vector>

class BookWriter {
public:
    // EmptyBook refuses a book that already holds entries, checked inside the transaction, so
    // a copy never mixes its entries with others.
    enum class Into { AnyBook, EmptyBook };

    virtual ~BookWriter() = default;

    // Stores `entries` after the book's last entry, in their order, each field Null or its text
    // as given. Throws Failure, with nothing stored, when any of it fails.
    virtual void append(const std::vector<EntryValues> &entries, Into into) = 0;
};
