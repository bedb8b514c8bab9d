// One sync of a book with a CardDAV collection, both ways. Per card the state kept in the book
// says what was last the same on both sides (href, ETag, card, the five fields); comparing the
// book's entry with it tells a change here, the server's ETag a change there.
//
//   book \ server      unchanged         changed                 removed
//   unchanged          -                 store it here           delete it here
//   changed            send it up        merge field by field    send it up again (the change wins)
//   deleted            delete it there   bring it back here      forget it
//   new (no state)     send it up as a new card with a fresh UID
//   cards the state does not know come down as new entries at the end of the book.
//
// Each case is an action (sync_action.h) that carries its own state writes. Nothing is changed
// before every action is planned: a plan that would empty a side, or delete every entry or every
// card, is refused whole (EmptiedSide) unless `forceDelete`.
//
// Order, so that a sync cut at any moment leaves both sides consistent and the next one
// completes it without doubling anything or losing a card:
//   1. the rows written before (a card coming down, without an ID; a new card, without an
//      ETag), in one transaction;
//   2. the book's changes, and after them the rows of the actions that are then done; a row
//      without an ID is never dropped while its card has no entry: the next sync pairs it with
//      the entry of its fields, or else stores its card as a new entry;
//   3. the server's writes, each row written after its answer; a new card's PUT has
//      If-None-Match: *, so a repeated upload is refused by the server, never doubled;
//   4. the sync token, only after a pass in which everything went through, and always one the
//      server gave after the sync's own writes (asked for at the end, the sync's own writes
//      known by their ETags).
// An upload refused by If-Match (412: the card changed meanwhile) makes another pass, which
// reads the card again and merges it.
#pragma once

#include "base/failure.h"
#include "sync/field_merge.h"
#include "sync/sync_book.h"
#include "sync/sync_collection.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct SyncOptions {
    PreferredSide preferred = PreferredSide::Server;
    bool dryRun = false;
    bool useSyncTokens = true; // false compares every member's ETag, as for a server without tokens
    int batch = 500;           // cards per addressbook-multiget
    bool forceDelete = false;  // goes on where the sync would empty a side (EmptiedSide)
};

// The sync would delete every entry of the book, or every card on the server, because the other
// side holds none of what the last sync left there. Nothing was changed.
class EmptiedSide : public Failure {
public:
    enum class Side { Book, Server }; // the side found without what the last sync left there
    EmptiedSide(Side emptied, bool empty, int left, int lost);

    Side side;
    bool holdsNothing; // the side holds nothing at all, else only none of what was synced
    int synced;        // rows the last sync left on that side
    int wouldDelete;   // entries or cards the other side would lose
};

struct SyncConflict {
    std::int64_t id = 0;
    QString entry; // the entry's name as its fields give it
    std::size_t field = 0;
    QString kept;
    QString other;
};

struct SyncReport {
    int up = 0;           // cards sent to the server, new or changed
    int down = 0;         // entries stored here from the server's cards, new or changed
    int merged = 0;       // entries changed on both sides
    int deletedHere = 0;  // entries deleted in the book
    int deletedThere = 0; // cards deleted on the server
    std::vector<SyncConflict> conflicts;
    QStringList plannedHere;  // --dry-run: what would change in the book
    QStringList plannedThere; // and on the server
};

// Throws Failure when a request or a store fails; what was done until then is consistent.
SyncReport syncWithCollection(SyncBook &book, SyncState &state, SyncCollection &collection, const SyncOptions &options);
