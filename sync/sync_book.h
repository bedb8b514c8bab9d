// The two sides the sync keeps in step, as narrow interfaces: the book (its entries, changed
// only through the record core's store) and the state the sync keeps in the book between runs.
#pragma once

#include "records/entry_fields.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct BookEntry {
    std::int64_t id = 0;
    EntryValues fields;
    QByteArray card; // the card the book keeps with the entry; empty when it keeps none
};

struct BookChange {
    enum class Kind { Add, Update, Remove };
    Kind kind = Kind::Add;
    std::int64_t id = 0; // Update and Remove
    EntryValues fields;  // Add and Update
    // Add and Update: when `withCard`, the card the book keeps with the entry becomes `card`
    // (vCard 4.0 as the book keeps it; none: the entry keeps no card, its fields say it all).
    bool withCard = false;
    std::optional<QString> card;
};

class SyncBook {
public:
    virtual ~SyncBook() = default;
    // Every entry, in the book's order.
    virtual std::vector<BookEntry> entries() = 0;
    // Applies the changes: updates and removals each a store of their own, additions together
    // at the end of the book; `applied` is told after each one with its index and the entry's ID
    // (the new one for Add, 0 when it cannot be told). An Update or Remove of an entry that is
    // gone meanwhile is skipped, with ID 0. Throws Failure at the first that fails.
    // An Update's card is stored before it is told as applied.
    virtual void apply(const std::vector<BookChange> &changes,
                       const std::function<void(std::size_t, std::int64_t)> &applied) = 0;
    // What the book's user lacks to keep cards beside the entries (the table of cards made or
    // written), in the book's own terms; empty when nothing is lacking.
    virtual QString missingCardGrant() = 0;
};

// What was last synced for one card.
struct SyncedEntry {
    std::optional<std::int64_t> id; // none while a card coming down is not yet stored
    QString href;                   // the member's path, decoded
    QString etag;                   // empty while an upload has not been confirmed
    QByteArray card;                // the card as last on both sides
    EntryValues fields;             // the five fields as last on both sides
};

struct SyncPairing {
    QString collection; // the address book's URL, without user info
    QString syncToken;  // empty before the first complete sync, or when the server gives none
};

class SyncState {
public:
    virtual ~SyncState() = default;
    virtual std::optional<SyncPairing> pairing() = 0;
    // Pairs the book with a collection (forgetting what was synced with another one).
    virtual void pair(const QString &collection) = 0;
    virtual void setSyncToken(const QString &token) = 0;
    virtual std::vector<SyncedEntry> entries() = 0;
    // Each of these is one transaction, so a sync cut at any moment leaves whole rows.
    virtual void put(const SyncedEntry &entry) = 0; // by href
    virtual void remove(const QString &href) = 0;
    // Writes between these two go in one transaction, so a sync of thousands of cards does not
    // wait for the disk once per card. Each row is whole either way.
    virtual void beginBatch() {}
    virtual void endBatch() {}
};

// One batch of state writes for as long as it lives. end() commits it and throws when that fails,
// so nothing goes on over rows that were lost; a failure that leaves it ends it too, keeping what
// was written where it can.
class StateBatch {
public:
    explicit StateBatch(SyncState &state)
        : state_(state)
    {
        state_.beginBatch();
    }
    ~StateBatch()
    {
        if (ended_)
            return;
        try {
            state_.endBatch();
        } catch (...) {
            // Already failing: the rows lost are those of actions the next sync finds again.
        }
    }
    void end()
    {
        ended_ = true;
        state_.endBatch();
    }
    StateBatch(const StateBatch &) = delete;
    StateBatch &operator=(const StateBatch &) = delete;

private:
    SyncState &state_;
    bool ended_ = false;
};
