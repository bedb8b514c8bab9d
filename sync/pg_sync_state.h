// The sync's state in a book on a PostgreSQL server: the same two tables as in an SQLite book,
// with the server's quoted names, on a connection of its own.
#pragma once

#include "records/postgres/pg_connection.h"
#include "sync/pairing_options.h"
#include "sync/sync_book.h"

class PgSyncState final : public SyncState, public PairingOptionsStore {
public:
    // Connects to the book named by the URI `uri`. Throws Failure when it cannot.
    explicit PgSyncState(const QString &uri);

    std::optional<SyncPairing> pairing() override;
    void pair(const QString &collection) override;
    void setSyncToken(const QString &token) override;
    std::vector<SyncedEntry> entries() override;
    void put(const SyncedEntry &entry) override;
    void remove(const QString &href) override;
    void beginBatch() override;
    void endBatch() override;
    PairingOptions pairingOptions() override;
    void keepPairingOptions(const PairingOptions &options) override;

private:
    bool hasOptionColumns();
    bool hasTables();
    void makeTables();

    PgConn conn_;
    bool inBatch_ = false;
};
