// The book side of the sync over the record core's Recordset: entries are read by a walk of the
// cursor and every change is a store through it (Edit and the typed fields, AddNew, Delete),
// so a window open on the same book meets the sync's changes as those of another copy.
//
// The book keeps no card of its own here: BookEntry::card stays empty, and the card last synced
// (in the sync state) stands for it.
#pragma once

#include "records/recordset.h"
#include "sync/sync_book.h"

#include <memory>

class RecordsetBook final : public SyncBook {
public:
    // Throws Failure when the book cannot be opened, or opens read-only (an Access file).
    explicit RecordsetBook(const QString &name);
    ~RecordsetBook() override;

    std::vector<BookEntry> entries() override;
    void apply(const std::vector<BookChange> &changes,
               const std::function<void(std::size_t, std::int64_t)> &applied) override;

private:
    std::unique_ptr<Recordset> records_;
    QString name_;
};
