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
// Order, so that a sync cut at any moment leaves both sides consistent and the next one
// completes it without doubling anything:
//   1. a card coming down is written in the state (without an ID) before its entry is added, and
//      the ID is set after; the next sync pairs an ID-less row with the entry of its fields;
//   2. the book's changes are stored before the server's writes, and the state follows each;
//   3. a new card's row (href and card, no ETag) is written before its PUT, with
//      If-None-Match: *, so a repeated upload is refused by the server, never doubled;
//   4. the sync token is kept only after a pass in which everything went through.
// An upload refused by If-Match (412: the card changed meanwhile) makes another pass, which
// reads the card again and merges it.
#pragma once

#include "sync/carddav_collection.h"
#include "sync/field_merge.h"
#include "sync/sync_book.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct SyncOptions {
    PreferredSide preferred = PreferredSide::Server;
    bool dryRun = false;
    bool useSyncTokens = true; // false compares every member's ETag, as for a server without tokens
    int batch = 500;           // cards per addressbook-multiget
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
SyncReport syncWithCollection(SyncBook &book, SyncState &state, CardDavCollection &collection,
                              const SyncOptions &options);
