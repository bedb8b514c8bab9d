// The sync engine's three sides held in memory (the book, the state, the collection), so its
// decision table, a fault at every step and random batches of changes run without a server.
// Every request of the collection, every state write (a batch's commit included) and every
// store of the book is one step of a shared counter; a fault planted at step N fails it. A
// planted kill also ends the process there: nothing after it is kept, and a batch not yet
// committed is lost, as when the process dies.
#pragma once

#include "sync/sync_book.h"
#include "sync/sync_collection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

class StepFaults {
public:
    // Counts one step; throws Failure at the planted one, and at every step after a kill.
    void step(const char *what);
    bool dead() const { return dead_; }
    // The next run: no fault planted, the count from zero.
    void revive();
    void plant(int step, bool kill);
    int steps() const { return steps_; }
    // What each step of this run was.
    const QStringList &log() const { return log_; }

private:
    QStringList log_;
    int steps_ = 0;
    int failAt_ = -1;
    bool kill_ = false;
    bool dead_ = false;
};

class MemoryBook final : public SyncBook {
public:
    explicit MemoryBook(StepFaults &faults)
        : faults_(faults)
    {
    }
    std::vector<BookEntry> entries() override { return entries_; }
    void apply(const std::vector<BookChange> &changes,
               const std::function<void(std::size_t, std::int64_t)> &applied) override;
    QString missingCardGrant() override { return lackingGrant; }

    // What the user does in the window: only the five fields change.
    std::int64_t add(const EntryValues &fields, const QByteArray &card = {});
    void edit(std::int64_t id, std::size_t field, const QString &text);
    void remove(std::int64_t id);
    const std::vector<BookEntry> &all() const { return entries_; }

    QString lackingGrant;

private:
    StepFaults &faults_;
    std::vector<BookEntry> entries_;
    std::int64_t nextId_ = 1;
};

class MemoryState final : public SyncState {
public:
    explicit MemoryState(StepFaults &faults)
        : faults_(faults)
    {
    }
    std::optional<SyncPairing> pairing() override { return pairing_; }
    void pair(const QString &collection) override;
    void setSyncToken(const QString &token) override;
    std::vector<SyncedEntry> entries() override;
    void put(const SyncedEntry &entry) override;
    void remove(const QString &href) override;
    void beginBatch() override;
    void endBatch() override;

    const std::map<QString, SyncedEntry> &rows() const { return committed_; }

private:
    std::map<QString, SyncedEntry> &writing() { return batch_ ? *batch_ : committed_; }

    StepFaults &faults_;
    std::optional<SyncPairing> pairing_;
    std::map<QString, SyncedEntry> committed_;
    std::optional<std::map<QString, SyncedEntry>> batch_;
    std::optional<QString> batchToken_;
};

class MemoryCollection final : public SyncCollection {
public:
    // How the server tells changes: by a counter of its own (tokens it keeps), or by a token that
    // names the members' ETags (an empty collection made anew gives the old empty one's token).
    enum class Tokens { Counter, OfContent, None };

    explicit MemoryCollection(StepFaults &faults, Tokens tokens = Tokens::Counter)
        : faults_(faults)
        , tokens_(tokens)
    {
    }

    RemoteListing changesSince(const QString &token, bool useTokens) override;
    std::optional<RemoteListing> everything(std::vector<RemoteCard> &cards) override;
    std::vector<RemoteCard> fetch(const QStringList &hrefs, int batch) override;
    WriteOutcome put(const QString &href, const QByteArray &card, const QString &etag, QString *newEtag) override;
    WriteOutcome remove(const QString &href, const QString &etag) override;
    QString hrefFor(const QString &uid) const override;

    // Another client's changes, taking no step.
    QString add(const QByteArray &card);
    void change(const QString &href, const QByteArray &card);
    void drop(const QString &href);
    // The address book deleted and made anew, empty: the tokens it gave are forgotten.
    void reset();
    const std::map<QString, RemoteCard> &cards() const { return cards_; }

    bool etagOnPut = true; // false: a PUT answers without an ETag, as some servers do

private:
    void changed(const QString &href);
    QString currentToken() const;
    QString handOut(); // the current token, remembered with the members it names
    RemoteListing whole();

    StepFaults &faults_;
    Tokens tokens_;
    std::map<QString, RemoteCard> cards_;
    int version_ = 0;
    int epoch_ = 0;
    int etags_ = 0;
    int named_ = 0;
    std::vector<std::pair<int, QString>> log_;                // Counter: each change's version
    std::map<QString, std::map<QString, QString>> snapshots_; // OfContent: the members by token
};

// A vCard 4.0 with a UID and the five fields as a phone writes them.
QByteArray memoryCard(const QString &uid, const EntryValues &fields);
