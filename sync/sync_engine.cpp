#include "sync/sync_engine.h"

#include "base/failure.h"
#include "contacts/card_text.h"

#include <QElapsedTimer>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace {

QString entryName(const EntryValues &fields, std::int64_t id)
{
    const QString name = (fields[0].value_or(QString()) + u' ' + fields[1].value_or(QString())).trimmed();
    return name.isEmpty() ? QStringLiteral("entry %1").arg(id) : name;
}

// What became of a paired card on the server since the last sync.
enum class ChangeThere { Unchanged, Changed, Removed };

// How a pass ended: every write went through, or the server refused a conditional one and
// another pass reads that card again.
enum class PassEnded { AllWritten, WriteRefused };

struct PlannedBookChange {
    BookChange change;
    QString description;
    std::function<void(std::int64_t)> applied;
};

struct PlannedWrite {
    bool isDelete = false;
    QString href;
    QByteArray card;
    QString etag; // If-Match; empty for If-None-Match: *
    QString description;
    std::function<void(const QString &)> done; // with the new ETag
};

class SyncPass {
public:
    SyncPass(SyncBook &book, SyncState &state, CardDavCollection &collection, const SyncOptions &options,
             SyncReport &report, std::set<QString> &refused)
        : book_(book)
        , state_(state)
        , collection_(collection)
        , options_(options)
        , report_(report)
        , refusedHrefs_(refused)
    {
    }

    PassEnded run()
    {
        const std::optional<SyncPairing> pairing = state_.pairing();
        const QString token = pairing ? pairing->syncToken : QString();
        readState();
        std::vector<RemoteCard> all;
        std::optional<RemoteListing> whole;
        if (token.isEmpty() && options_.useSyncTokens && refusedHrefs_.empty())
            whole = collection_.everything(all);
        const RemoteListing listing = whole ? *whole : collection_.changesSince(token, options_.useSyncTokens);
        if (whole)
            keepChanged(std::move(all));
        else
            fetchChanged(listing);
        for (BookEntry &entry : book_.entries())
            entries_.emplace(entry.id, std::move(entry));
        std::optional<StateBatch> deciding;
        if (!options_.dryRun)
            deciding.emplace(state_);
        pairInterruptedDownloads();
        for (const auto &[href, row] : rows_)
            decide(row, changeThere(href, row, listing));
        pairByUid();
        for (const auto &[id, entry] : entries_)
            if (!pairedIds_.contains(id))
                sendUpNew(entry);
        for (const auto &[href, card] : fetched_)
            if (!rows_.contains(href))
                bringDownNew(card);
        if (!options_.dryRun)
            for (const SyncedEntry &row : rowsBeforeWrites_)
                state_.put(row);
        deciding.reset();
        execute();
        if (!refused_ && !options_.dryRun && options_.useSyncTokens && listing.syncToken != token)
            state_.setSyncToken(listing.syncToken);
        return refused_ ? PassEnded::WriteRefused : PassEnded::AllWritten;
    }

private:
    void readState()
    {
        for (SyncedEntry &row : state_.entries()) {
            if (row.id)
                pairedIds_.insert(*row.id);
            const QString href = row.href;
            rows_.emplace(href, std::move(row));
        }
    }

    void fetchChanged(const RemoteListing &listing)
    {
        QStringList wanted;
        for (const auto &[href, etag] : listing.present) {
            const auto row = rows_.find(href);
            if (row == rows_.end() || row->second.etag.isEmpty() || row->second.etag != etag
                || refusedHrefs_.contains(href))
                wanted.append(href);
        }
        // A card refused by If-Match changed unseen: read it again even when no listing says so.
        for (const QString &href : refusedHrefs_)
            if (!listing.present.contains(href))
                wanted.append(href);
        for (RemoteCard &card : collection_.fetch(wanted, options_.batch)) {
            const QString href = card.href;
            fetched_.emplace(href, std::move(card));
        }
    }

    // The cards a first listing brought: those the state has with the same ETag are not news.
    void keepChanged(std::vector<RemoteCard> cards)
    {
        for (RemoteCard &card : cards) {
            const auto row = rows_.find(card.href);
            if (row != rows_.end() && !row->second.etag.isEmpty() && row->second.etag == card.etag)
                continue;
            const QString href = card.href;
            fetched_.emplace(href, std::move(card));
        }
    }

    ChangeThere changeThere(const QString &href, const SyncedEntry &row, const RemoteListing &listing) const
    {
        if (fetched_.contains(href))
            return ChangeThere::Changed; // an ETag moved on with the same card just updates the state
        if (refusedHrefs_.contains(href))
            return ChangeThere::Removed; // read again after a refusal, and not there
        if (const auto listed = listing.present.find(href); listed != listing.present.end())
            return listed->second == row.etag && !row.etag.isEmpty() ? ChangeThere::Unchanged
                                                                     : ChangeThere::Removed; // gone meanwhile
        if (listing.complete || listing.removed.contains(href) || row.etag.isEmpty())
            return ChangeThere::Removed;
        return ChangeThere::Unchanged;
    }

    // A card whose entry was being added when a sync was cut: its row has no ID. The entry, if
    // it was stored, is the last one with its fields that no row names.
    void pairInterruptedDownloads()
    {
        for (auto it = rows_.begin(); it != rows_.end();) {
            SyncedEntry &row = it->second;
            if (row.id) {
                ++it;
                continue;
            }
            std::optional<std::int64_t> found;
            for (const auto &[id, entry] : entries_)
                if (!pairedIds_.contains(id) && sameEntry(entry.fields, row.fields))
                    found = id;
            if (found) {
                row.id = found;
                pairedIds_.insert(*found);
                if (!options_.dryRun)
                    state_.put(row);
                ++it;
            } else {
                if (!options_.dryRun)
                    state_.remove(row.href);
                it = rows_.erase(it);
            }
        }
    }

    // A first sync, or one after an import of the same cards: an entry whose card has the UID of
    // a card the state does not know is that card, merged field by field.
    void pairByUid()
    {
        std::map<QString, std::int64_t> byUid;
        for (const auto &[id, entry] : entries_)
            if (!pairedIds_.contains(id) && !entry.card.isEmpty())
                if (const QString uid = uidOfCard(entry.card); !uid.isEmpty())
                    byUid.emplace(uid, id);
        if (byUid.empty())
            return;
        for (const auto &[href, card] : fetched_) {
            if (rows_.contains(href))
                continue;
            const auto match = byUid.find(uidOfCard(card.card));
            if (match == byUid.end())
                continue;
            const BookEntry &local = entries_.at(match->second);
            SyncedEntry row{local.id, href, QString(), local.card, local.fields};
            pairedIds_.insert(local.id);
            byUid.erase(match);
            merge(row, std::nullopt, local, card);
            rows_.emplace(href, row);
        }
    }

    void decide(const SyncedEntry &row, ChangeThere there)
    {
        const auto found = entries_.find(*row.id);
        const BookEntry *local = found == entries_.end() ? nullptr : &found->second;
        // The book's own card of a synced entry is not what the server holds (an edit in the
        // window changes only the fields): the row's card is, and the fields tell a change.
        const bool localChanged = local && !sameEntry(local->fields, row.fields);
        const RemoteCard *card = there == ChangeThere::Changed ? &fetched_.at(row.href) : nullptr;

        if (local && there == ChangeThere::Unchanged) {
            if (localChanged)
                sendUp(row, *local, row.etag);
        } else if (local && there == ChangeThere::Changed) {
            if (localChanged)
                merge(row, row.fields, *local, *card);
            else
                storeHere(row, *local, *card);
        } else if (local && there == ChangeThere::Removed) {
            if (localChanged || row.etag.isEmpty())
                sendUp(row, *local, QString()); // the change wins: the card comes back there
            else
                deleteHere(row);
        } else if (!local && there == ChangeThere::Unchanged) {
            deleteThere(row);
        } else if (!local && there == ChangeThere::Changed) {
            addHere(*card, QStringLiteral("changed there, deleted here: back as a new entry"));
        } else if (!options_.dryRun) {
            state_.remove(row.href); // gone on both sides
        }
    }

    static QByteArray cardFor(const SyncedEntry &row, const BookEntry &local)
    {
        return cardWithFields(row.card, local.fields);
    }

    void sendUp(const SyncedEntry &row, const BookEntry &local, const QString &ifMatch)
    {
        SyncedEntry next = row;
        next.card = cardFor(row, local);
        next.fields = local.fields;
        const QString name = entryName(local.fields, local.id);
        writes_.push_back({false, row.href, next.card, ifMatch, QStringLiteral("send %1").arg(quoted(name)),
                           [this, next](const QString &etag) mutable {
                               next.etag = etag;
                               state_.put(next);
                               ++report_.up;
                           }});
    }

    void storeHere(const SyncedEntry &row, const BookEntry &local, const RemoteCard &card)
    {
        SyncedEntry next{row.id, row.href, card.etag, card.card, fieldsOfCard(card.card)};
        if (sameEntry(next.fields, local.fields)) { // only the parts the book does not show changed
            if (!options_.dryRun)
                state_.put(next);
            return;
        }
        BookChange change{BookChange::Kind::Update, local.id, next.fields, card.card};
        bookChanges_.push_back({change, QStringLiteral("store %1").arg(quoted(entryName(next.fields, local.id))),
                                [this, next](std::int64_t id) {
                                    if (id != 0)
                                        state_.put(next);
                                    ++report_.down;
                                }});
    }

    // `base` is what both sides last held; none when an entry and a card first meet by their UID.
    void merge(const SyncedEntry &row, const std::optional<EntryValues> &base, const BookEntry &local,
               const RemoteCard &card)
    {
        const EntryValues serverFields = fieldsOfCard(card.card);
        const MergedEntry merged = mergeFields(base, local.fields, serverFields, options_.preferred);
        QByteArray mergedCard = cardWithFields(card.card, merged.fields);
        const QString name = entryName(merged.fields, local.id);
        for (const FieldConflict &conflict : merged.conflicts) {
            report_.conflicts.push_back({local.id, name, conflict.field, conflict.kept, conflict.other});
            mergedCard =
                cardWithNote(mergedCard, QStringLiteral("Sync conflict, %1: %2")
                                             .arg(QLatin1String(kEntryFields[conflict.field].caption), conflict.other));
        }
        ++report_.merged;
        SyncedEntry next{row.id, row.href, card.etag, mergedCard, merged.fields};
        const bool serverNeedsIt = mergedCard != card.card;
        if (!sameEntry(merged.fields, local.fields)) {
            BookChange change{BookChange::Kind::Update, local.id, merged.fields, mergedCard};
            bookChanges_.push_back({change, QStringLiteral("store %1, merged").arg(quoted(name)),
                                    [this, next, serverNeedsIt](std::int64_t) {
                                        if (!serverNeedsIt)
                                            state_.put(next);
                                        ++report_.down;
                                    }});
        } else if (!serverNeedsIt && !options_.dryRun) {
            state_.put(next);
        }
        if (serverNeedsIt)
            writes_.push_back({false, row.href, mergedCard, card.etag,
                               QStringLiteral("send %1, merged").arg(quoted(name)),
                               [this, next](const QString &etag) mutable {
                                   next.etag = etag;
                                   state_.put(next);
                                   ++report_.up;
                               }});
    }

    void deleteHere(const SyncedEntry &row)
    {
        const BookEntry &local = entries_.at(*row.id);
        BookChange change{BookChange::Kind::Remove, local.id, {}, {}};
        const QString href = row.href;
        bookChanges_.push_back({change, QStringLiteral("delete %1").arg(quoted(entryName(local.fields, local.id))),
                                [this, href](std::int64_t) {
                                    state_.remove(href);
                                    ++report_.deletedHere;
                                }});
    }

    void deleteThere(const SyncedEntry &row)
    {
        const QString href = row.href;
        writes_.push_back({true,
                           href,
                           {},
                           row.etag,
                           QStringLiteral("delete %1").arg(quoted(entryName(row.fields, *row.id))),
                           [this, href](const QString &) {
                               state_.remove(href);
                               ++report_.deletedThere;
                           }});
    }

    void addHere(const RemoteCard &card, const QString &why)
    {
        SyncedEntry row{std::nullopt, card.href, card.etag, card.card, fieldsOfCard(card.card)};
        BookChange change{BookChange::Kind::Add, 0, row.fields, card.card};
        rowsBeforeWrites_.push_back(row);
        bookChanges_.push_back({change, QStringLiteral("add %1 (%2)").arg(quoted(entryName(row.fields, 0)), why),
                                [this, row](std::int64_t id) mutable {
                                    if (id != 0) { // else the next sync pairs it by its fields
                                        row.id = id;
                                        state_.put(row);
                                    }
                                    ++report_.down;
                                }});
    }

    void bringDownNew(const RemoteCard &card) { addHere(card, QStringLiteral("new there")); }

    void sendUpNew(const BookEntry &local)
    {
        QString uid = uidOfCard(local.card);
        if (uid.isEmpty())
            uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        SyncedEntry next{local.id, collection_.hrefFor(uid), QString(),
                         local.card.isEmpty() ? newCard(local.fields, uid)
                                              : cardWithUid(cardWithFields(local.card, local.fields), uid),
                         local.fields};
        rowsBeforeWrites_.push_back(next);
        writes_.push_back({false, next.href, next.card, QString(),
                           QStringLiteral("send %1, new").arg(quoted(entryName(local.fields, local.id))),
                           [this, next](const QString &etag) mutable {
                               next.etag = etag;
                               state_.put(next);
                               ++report_.up;
                           }});
    }

    void execute()
    {
        if (options_.dryRun) {
            for (const PlannedBookChange &planned : bookChanges_)
                report_.plannedHere.append(planned.description);
            for (const PlannedWrite &write : writes_)
                report_.plannedThere.append(write.description);
            return;
        }
        std::vector<BookChange> changes;
        for (const PlannedBookChange &planned : bookChanges_)
            changes.push_back(planned.change);
        // The state follows the book's stores once they are all done: a batch held open meanwhile
        // would lock the book against them. Stopped halfway, the book's stores are found again.
        std::vector<std::pair<std::size_t, std::int64_t>> stored;
        try {
            book_.apply(changes, [&stored](std::size_t index, std::int64_t id) { stored.emplace_back(index, id); });
        } catch (...) {
            followBook(stored);
            throw;
        }
        followBook(stored);
        // The uploads' rows in short batches, so a window storing meanwhile waits at most that long.
        std::optional<StateBatch> batch(std::in_place, state_);
        QElapsedTimer batchAge;
        batchAge.start();
        for (const PlannedWrite &write : writes_) {
            if (batchAge.elapsed() > 200) {
                batch.emplace(state_);
                batchAge.restart();
            }
            QString etag;
            const WriteOutcome outcome = write.isDelete ? collection_.remove(write.href, write.etag)
                                                        : collection_.put(write.href, write.card, write.etag, &etag);
            if (outcome == WriteOutcome::PreconditionFailed) {
                refused_ = true;
                refusedHrefs_.insert(write.href);
                continue;
            }
            if (outcome == WriteOutcome::Gone && !write.isDelete) {
                refused_ = true; // deleted there meanwhile: the next pass sends it up again
                refusedHrefs_.insert(write.href);
                continue;
            }
            write.done(etag);
        }
    }

    void followBook(const std::vector<std::pair<std::size_t, std::int64_t>> &stored)
    {
        StateBatch batch(state_);
        for (const auto &[index, id] : stored)
            bookChanges_[index].applied(id);
    }

    SyncBook &book_;
    SyncState &state_;
    CardDavCollection &collection_;
    const SyncOptions &options_;
    SyncReport &report_;
    std::set<QString> &refusedHrefs_;

    std::map<QString, SyncedEntry> rows_;
    std::set<std::int64_t> pairedIds_;
    std::map<QString, RemoteCard> fetched_;
    std::map<std::int64_t, BookEntry> entries_;
    // The state's rows written before any change to the book or the server (the order of writes).
    std::vector<SyncedEntry> rowsBeforeWrites_;
    std::vector<PlannedBookChange> bookChanges_;
    std::vector<PlannedWrite> writes_;
    bool refused_ = false;
};

} // namespace

SyncReport syncWithCollection(SyncBook &book, SyncState &state, CardDavCollection &collection,
                              const SyncOptions &options)
{
    SyncReport report;
    std::set<QString> refused;
    for (int pass = 0; pass < 4; ++pass)
        if (SyncPass(book, state, collection, options, report, refused).run() == PassEnded::AllWritten
            || options.dryRun)
            return report;
    throw Failure(QStringLiteral("cards on the server kept changing while they were sent; the sync stopped, "
                                 "and the next one goes on from here"));
}
