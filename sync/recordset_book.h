// The book side of the sync over the record core's Recordset: entries are read by a walk of the
// cursor and every change is a store through it (Edit and the typed fields, addNew, Delete),
// so a window open on the same book meets the sync's changes as those of another copy.
//
// Each entry's card kept by the book ("Address Cards") comes with it: a first sync pairs an entry
// and a card by the card's UID, and a new entry goes up with its whole card. A card coming down,
// new or changed, becomes the entry's card (as the book keeps cards, in vCard 4.0).
#pragma once

#include "records/missing_book.h"
#include "records/recordset.h"
#include "sync/sync_book.h"

#include <memory>

class RecordsetBook final : public SyncBook {
public:
    // Throws Failure when the book cannot be opened, or opens read-only (an Access file,
    // a file the user may not write), saying why.
    // A dry run refuses a name that holds no book, so that it makes none.
    explicit RecordsetBook(const QString &name, MissingBook missing = MissingBook::Made);
    ~RecordsetBook() override;

    std::vector<BookEntry> entries() override;
    void apply(const std::vector<BookChange> &changes,
               const std::function<void(std::size_t, std::int64_t)> &applied) override;
    QString missingCardGrant() override;

private:
    std::unique_ptr<Recordset> records_;
    QString name_;
};
