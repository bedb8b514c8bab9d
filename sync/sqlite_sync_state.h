// The sync's state in an SQLite book, in two tables of its own beside the entries (their shape
// is written in docs/design.md). Its own connection to the file, configured as the record
// source's is; every write is one statement, so a row is whole or absent.
#pragma once

#include "records/sqlite/sqlite_handle.h"
#include "sync/pairing_options.h"
#include "sync/sync_book.h"

class SqliteSyncState final : public SyncState, public PairingOptionsStore {
public:
    // Opens the existing SQLite book `name`; the tables are made by the first write.
    explicit SqliteSyncState(const QString &name);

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
    void writeOptions(const PairingOptions &options);
    bool hasTables();
    void makeTables();
    QString what() const;

    SqliteDb db_;
    QString name_;
};
