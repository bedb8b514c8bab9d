// One thing a sync does, as a record that carries its own state writes: the row written before
// anything else (so a sync cut right after finds the action again), the change to the book,
// the write to the server, and the row once both are done (or the row forgotten).
//
//   kind          book change             server write             row once done
//   Upload        its card, when changed  PUT If-Match             the card sent, new ETag
//   UploadNew     its card with the UID   PUT If-None-Match: *     (row written before) + ETag
//   StoreHere     fields and card         -                        the server's card and ETag
//   Merge         merged fields and card  PUT If-Match, when new   the merged card, ETag
//   DeleteHere    remove                  -                        forgotten
//   DeleteThere   -                       DELETE If-Match          forgotten
//   Download      add with the card       -                        (row written before) + ID
//   StateOnly     -                       -                        the row, or forgotten
#pragma once

#include "sync/sync_book.h"
#include "sync/sync_collection.h"

#include <QByteArray>
#include <QString>

#include <optional>

using ServerWrite = CollectionWrite;

struct SyncAction {
    enum class Kind { Upload, UploadNew, StoreHere, Merge, DeleteHere, DeleteThere, Download, StateOnly };
    Kind kind = Kind::StateOnly;
    QString here;  // what --dry-run says would change in the book, empty when nothing it shows
    QString there; // and on the server
    std::optional<SyncedEntry> before;
    std::optional<BookChange> book;
    std::optional<ServerWrite> server;
    SyncedEntry after; // its ID is the added entry's for a Download, its ETag the server's for a PUT
    bool forget = false;
    bool bookDone = false; // the book's change is stored: the server's write may follow
};
