#include "sync/sync_engine.h"

#include "contacts/card_text.h"
#include "sync/book_card.h"
#include "sync/sync_action.h"

#include <QElapsedTimer>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <set>

EmptiedSide::EmptiedSide(Side emptied, bool empty, int left, int lost)
    : Failure(QStringLiteral("the %1 holds none of the %2 %3 the last sync left there; the sync would delete %4 "
                             "%5 on the other side, so nothing was changed")
                  .arg(emptied == Side::Book ? QStringLiteral("book") : QStringLiteral("server"))
                  .arg(left)
                  .arg(emptied == Side::Book ? QStringLiteral("entries") : QStringLiteral("cards"))
                  .arg(lost)
                  .arg(emptied == Side::Book ? QStringLiteral("cards") : QStringLiteral("entries")))
    , side(emptied)
    , holdsNothing(empty)
    , synced(left)
    , wouldDelete(lost)
{
}

namespace {

// Writes handed to the collection at once: a few rounds of its connections, rows kept short.
constexpr std::size_t kWritesAtOnce = 16;

QString entryName(const EntryValues &fields, std::int64_t id)
{
    const QString name = (fields[0].value_or(QString()) + u' ' + fields[1].value_or(QString())).trimmed();
    return name.isEmpty() ? QStringLiteral("entry %1").arg(id) : name;
}

QString bookCardText(const QByteArray &card)
{
    return QString::fromUtf8(card);
}

// What became of a paired card on the server since the last sync.
enum class ChangeThere { Unchanged, Changed, Removed };

// How a pass ended: every write went through, or the server refused a conditional one and
// another pass reads that card again.
enum class PassEnded { AllWritten, WriteRefused };

using Kind = SyncAction::Kind;

class SyncPass {
public:
    SyncPass(SyncBook &book, SyncState &state, SyncCollection &collection, const SyncOptions &options,
             SyncReport &report, std::set<QString> &refused)
        : book_(book)
        , state_(state)
        , collection_(collection)
        , options_(options)
        , report_(report)
        , refusedHrefs_(refused)
        , rev_(revNow())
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
        const RemoteListing listing = whole ? *whole : changesSince(token);
        if (whole)
            keepChanged(std::move(all));
        else
            fetchChanged(listing);
        for (BookEntry &entry : book_.entries())
            entries_.emplace(entry.id, std::move(entry));
        plan(listing);
        if (!options_.forceDelete)
            guard(listing);
        if (options_.dryRun) {
            describe();
            return PassEnded::AllWritten;
        }
        checkCardGrant();
        execute();
        if (!refused_)
            keepToken(token, listing);
        return refused_ ? PassEnded::WriteRefused : PassEnded::AllWritten;
    }

private:
    // A token the server no longer knows (an address book made anew) is answered by some servers
    // as an error of their own: the whole listing then, after which the guard applies.
    RemoteListing changesSince(const QString &token)
    {
        if (token.isEmpty() || !options_.useSyncTokens)
            return collection_.changesSince(token, options_.useSyncTokens);
        try {
            RemoteListing delta = collection_.changesSince(token, true);
            if (!delta.complete && tokenHidesAReset(delta))
                return collection_.changesSince(QString(), true);
            return delta;
        } catch (const Failure &) {
            return collection_.changesSince(QString(), true);
        }
    }

    // Some servers answer the token of an address book since made anew as if it were valid, with
    // no change listed. One card the state knows and the answer does not name is looked up; when
    // it is gone, the whole listing is taken instead, and the emptied-side guard sees it.
    bool tokenHidesAReset(const RemoteListing &delta)
    {
        for (const auto &[href, row] : rows_) {
            if (row.etag.isEmpty() || delta.present.contains(href) || delta.removed.contains(href))
                continue;
            return collection_.fetch(QStringList{href}, 1).empty();
        }
        return false;
    }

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
        // A listed card is fetched when it has no row, or its row has an empty or a different
        // ETag. With "a1" in both the row and the listing it is skipped, unless a write to it was
        // refused.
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

    // -- planning: nothing below changes either side --

    void plan(const RemoteListing &listing)
    {
        std::vector<const SyncedEntry *> idLess;
        for (const auto &[href, row] : rows_) {
            const ChangeThere remote = changeThere(href, row, listing);
            if (remote != ChangeThere::Removed)
                ++serverCards_;
            if (row.id)
                decide(row, remote);
            else
                idLess.push_back(&row);
        }
        for (const SyncedEntry *row : idLess)
            completeDownload(*row, changeThere(row->href, *row, listing));
        pairByUid();
        for (const auto &[id, entry] : entries_)
            if (!pairedIds_.contains(id))
                uploadNew(entry);
        for (const auto &[href, card] : fetched_)
            if (!rows_.contains(href) && !pairedHrefs_.contains(href)) {
                ++serverCards_;
                download(card, QStringLiteral("new there"));
            }
    }

    // A card whose entry was being added when a sync was cut: its row has no ID. The entry, if it
    // was stored, is the last one with its fields that no row names; else its card is stored now,
    // so no card the state has seen is ever lost.
    void completeDownload(const SyncedEntry &row, ChangeThere remote)
    {
        std::optional<std::int64_t> found;
        for (const auto &[id, entry] : entries_)
            if (!pairedIds_.contains(id) && sameEntry(entry.fields, row.fields))
                found = id;
        if (found) {
            pairedIds_.insert(*found);
            SyncedEntry paired = row;
            paired.id = found;
            // Its card may have moved on meanwhile: decided then as any other synced entry.
            if (remote == ChangeThere::Unchanged)
                stateOnly(paired);
            else
                decide(paired, remote);
            return;
        }
        if (remote == ChangeThere::Changed)
            download(fetched_.at(row.href), QStringLiteral("new there"));
        else if (remote == ChangeThere::Unchanged)
            download({row.href, row.etag, row.card}, QStringLiteral("new there"));
        else
            forget(row); // gone there too: no card is left to lose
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
            const SyncedEntry row{local.id, href, QString(), local.card, local.fields};
            pairedIds_.insert(local.id);
            pairedHrefs_.insert(href);
            byUid.erase(match);
            ++serverCards_;
            merge(row, std::nullopt, local, card);
        }
    }

    void decide(const SyncedEntry &row, ChangeThere remote)
    {
        const auto found = entries_.find(*row.id);
        const BookEntry *local = found == entries_.end() ? nullptr : &found->second;
        // The book's own card of a synced entry may lag behind what the server holds (an edit in
        // the window changes only the fields): the row's card is the server's, and the fields
        // tell a change.
        const bool localChanged = local && !sameEntry(local->fields, row.fields);
        const RemoteCard *card = remote == ChangeThere::Changed ? &fetched_.at(row.href) : nullptr;

        if (local && remote == ChangeThere::Unchanged) {
            if (localChanged)
                upload(row, *local, row.etag);
        } else if (local && remote == ChangeThere::Changed) {
            if (localChanged)
                merge(row, row.fields, *local, *card);
            else
                storeHere(row, *local, *card);
        } else if (local && remote == ChangeThere::Removed) {
            if (localChanged || row.etag.isEmpty())
                upload(row, *local, QString()); // the change wins: the card comes back there
            else
                deleteHere(row, *local);
        } else if (!local && remote == ChangeThere::Unchanged) {
            deleteThere(row);
        } else if (!local && remote == ChangeThere::Changed) {
            download(*card, QStringLiteral("changed there, deleted here: back as a new entry"));
        } else {
            forget(row); // gone on both sides
        }
    }

    // The book's card becomes `card` when it is not that already.
    static std::optional<BookChange> keepCard(const BookEntry &local, const EntryValues &fields, const QByteArray &card)
    {
        const std::optional<QString> kept = bookCardOf(card);
        const QString now = bookCardText(local.card);
        const bool sameCard = kept ? *kept == now : now.isEmpty();
        if (sameCard && sameEntry(fields, local.fields))
            return std::nullopt;
        return BookChange{BookChange::Kind::Update, local.id, fields, true, kept};
    }

    QByteArray stamped(const QByteArray &card) const { return cardWithRev(card, rev_); }

    void stateOnly(const SyncedEntry &row)
    {
        SyncAction action;
        action.kind = Kind::StateOnly;
        action.after = row;
        actions_.push_back(std::move(action));
    }

    void forget(const SyncedEntry &row)
    {
        SyncAction action;
        action.kind = Kind::StateOnly;
        action.after = row;
        action.forget = true;
        actions_.push_back(std::move(action));
    }

    void upload(const SyncedEntry &row, const BookEntry &local, const QString &ifMatch)
    {
        SyncAction action;
        action.kind = Kind::Upload;
        action.after = row;
        action.after.card = stamped(cardWithFields(row.card, local.fields));
        action.after.fields = local.fields;
        action.after.etag.clear();
        action.book = keepCard(local, local.fields, action.after.card);
        action.server = ServerWrite{false, row.href, action.after.card, ifMatch};
        action.there = QStringLiteral("send %1").arg(quoted(entryName(local.fields, local.id)));
        actions_.push_back(std::move(action));
    }

    void uploadNew(const BookEntry &local)
    {
        QString uid = uidOfCard(local.card);
        QString href = uid.isEmpty() ? QString() : collection_.hrefFor(uid);
        // Two entries with one UID (a book imported twice) go up as two cards.
        if (href.isEmpty() || rows_.contains(href) || fetched_.contains(href) || plannedHrefs_.contains(href)) {
            uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            href = collection_.hrefFor(uid);
        }
        plannedHrefs_.insert(href);
        QByteArray card;
        if (local.card.isEmpty())
            card = newCard(local.fields, uid);
        else if (uidOfCard(local.card) == uid)
            card = cardWithFields(local.card, local.fields);
        else
            card = cardWithUid(withoutUid(cardWithFields(local.card, local.fields)), uid);
        card = stamped(card);
        SyncAction action;
        action.kind = Kind::UploadNew;
        action.before = SyncedEntry{local.id, href, QString(), card, local.fields};
        action.after = *action.before;
        // The book keeps the card as it went up, UID included, so an export of the book and an
        // import of it elsewhere meet this card again by its UID instead of doubling it.
        action.book = keepCard(local, local.fields, card);
        action.server = ServerWrite{false, href, card, QString()};
        action.there = QStringLiteral("send %1, new").arg(quoted(entryName(local.fields, local.id)));
        actions_.push_back(std::move(action));
    }

    // A card whose UID is to be replaced: without its UID line.
    static QByteArray withoutUid(const QByteArray &card)
    {
        QByteArray out;
        for (const QByteArray &line : card.split('\n')) {
            if (line.startsWith("UID:") || line.startsWith("uid:") || line.startsWith("UID;"))
                continue;
            out += line + '\n';
        }
        out.chop(1);
        return out;
    }

    void storeHere(const SyncedEntry &row, const BookEntry &local, const RemoteCard &card)
    {
        const SyncedEntry next{row.id, row.href, card.etag, card.card, fieldsOfCard(card.card)};
        std::optional<BookChange> change = keepCard(local, next.fields, card.card);
        if (!change) { // an ETag moved on with the same card
            stateOnly(next);
            return;
        }
        SyncAction action;
        action.kind = Kind::StoreHere;
        action.book = std::move(change);
        action.after = next;
        action.here = QStringLiteral("store %1").arg(quoted(entryName(next.fields, local.id)));
        actions_.push_back(std::move(action));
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
        const bool serverNeedsIt = mergedCard != card.card;
        if (serverNeedsIt)
            mergedCard = stamped(mergedCard);
        SyncAction action;
        action.kind = Kind::Merge;
        action.after = SyncedEntry{row.id, row.href, card.etag, mergedCard, merged.fields};
        // The book keeps the merged card, the conflicts' notes included.
        action.book = keepCard(local, merged.fields, mergedCard);
        if (action.book && !sameEntry(merged.fields, local.fields))
            action.here = QStringLiteral("store %1, merged").arg(quoted(name));
        if (serverNeedsIt) {
            action.server = ServerWrite{false, row.href, mergedCard, card.etag};
            action.there = QStringLiteral("send %1, merged").arg(quoted(name));
        }
        actions_.push_back(std::move(action));
    }

    void deleteHere(const SyncedEntry &row, const BookEntry &local)
    {
        SyncAction action;
        action.kind = Kind::DeleteHere;
        action.book = BookChange{BookChange::Kind::Remove, local.id, {}, false, std::nullopt};
        action.after = row;
        action.forget = true;
        action.here = QStringLiteral("delete %1").arg(quoted(entryName(local.fields, local.id)));
        actions_.push_back(std::move(action));
    }

    void deleteThere(const SyncedEntry &row)
    {
        SyncAction action;
        action.kind = Kind::DeleteThere;
        action.server = ServerWrite{true, row.href, {}, row.etag};
        action.after = row;
        action.forget = true;
        action.there = QStringLiteral("delete %1").arg(quoted(entryName(row.fields, *row.id)));
        actions_.push_back(std::move(action));
    }

    void download(const RemoteCard &card, const QString &why)
    {
        SyncAction action;
        action.kind = Kind::Download;
        action.before = SyncedEntry{std::nullopt, card.href, card.etag, card.card, fieldsOfCard(card.card)};
        action.after = *action.before;
        action.book = BookChange{BookChange::Kind::Add, 0, action.before->fields, true, bookCardOf(card.card)};
        action.here = QStringLiteral("add %1 (%2)").arg(quoted(entryName(action.before->fields, 0)), why);
        actions_.push_back(std::move(action));
    }

    // A plan that would delete every entry of the book or every card on the server, where the
    // other side holds none of what the last sync left there, is refused whole.
    void guard(const RemoteListing &listing) const
    {
        int deletesHere = 0;
        int deletesThere = 0;
        for (const SyncAction &action : actions_) {
            deletesHere += action.kind == Kind::DeleteHere ? 1 : 0;
            deletesThere += action.kind == Kind::DeleteThere ? 1 : 0;
        }
        const int bookEntries = static_cast<int>(entries_.size());
        const int serverCards = listing.complete ? static_cast<int>(listing.present.size()) : serverCards_;
        const auto syncedOn = [this](bool book) {
            int count = 0;
            for (const auto &[href, row] : rows_)
                count += book ? (row.id ? 1 : 0) : (row.etag.isEmpty() ? 0 : 1);
            return count;
        };
        if (deletesHere > 0 && (serverCards == 0 || deletesHere >= bookEntries))
            throw EmptiedSide(EmptiedSide::Side::Server, serverCards == 0, syncedOn(false), deletesHere);
        if (deletesThere > 0 && (bookEntries == 0 || deletesThere >= serverCards))
            throw EmptiedSide(EmptiedSide::Side::Book, bookEntries == 0, syncedOn(true), deletesThere);
    }

    void describe()
    {
        for (const SyncAction &action : actions_) {
            if (!action.here.isEmpty())
                report_.plannedHere.append(action.here);
            if (!action.there.isEmpty())
                report_.plannedThere.append(action.there);
        }
    }

    // Before anything changes: a book that may not keep the cards coming down says what is lacking.
    void checkCardGrant()
    {
        for (const SyncAction &action : actions_)
            if (action.book && action.book->withCard && action.book->card) {
                const QString lacking = book_.missingCardGrant();
                if (!lacking.isEmpty())
                    throw Failure(QStringLiteral("the book cannot keep the cards that come from the server: its user "
                                                 "needs %1; nothing was changed")
                                      .arg(lacking));
                return;
            }
    }

    // -- execution --

    void putRow(const SyncedEntry &row)
    {
        state_.put(row);
        rows_[row.href] = row;
    }

    void forgetRow(const QString &href)
    {
        state_.remove(href);
        rows_.erase(href);
    }

    void finish(SyncAction &action)
    {
        if (action.forget)
            forgetRow(action.after.href);
        else
            putRow(action.after);
        switch (action.kind) {
        case Kind::Upload:
        case Kind::UploadNew:
            ++report_.up;
            break;
        case Kind::StoreHere:
        case Kind::Download:
            ++report_.down;
            break;
        case Kind::Merge:
            ++report_.merged;
            report_.up += action.server ? 1 : 0;
            report_.down += action.here.isEmpty() ? 0 : 1;
            break;
        case Kind::DeleteHere:
            ++report_.deletedHere;
            break;
        case Kind::DeleteThere:
            ++report_.deletedThere;
            break;
        case Kind::StateOnly:
            break;
        }
    }

    void execute()
    {
        if (std::any_of(actions_.begin(), actions_.end(),
                        [](const SyncAction &action) { return action.before || (!action.book && !action.server); })) {
            StateBatch batch(state_);
            for (SyncAction &action : actions_) {
                if (action.before)
                    putRow(*action.before);
                if (!action.book && !action.server)
                    finish(action);
            }
            batch.end();
        }
        std::vector<BookChange> changes;
        std::vector<std::size_t> owners;
        for (std::size_t i = 0; i < actions_.size(); ++i)
            if (actions_[i].book) {
                changes.push_back(*actions_[i].book);
                owners.push_back(i);
            }
        // The state follows the book's stores once they are all done: a batch held open meanwhile
        // would lock the book against them. Stopped halfway, the book's stores are found again.
        std::vector<std::pair<std::size_t, std::int64_t>> stored;
        try {
            book_.apply(changes, [&stored](std::size_t index, std::int64_t id) { stored.emplace_back(index, id); });
        } catch (...) {
            followBook(stored, owners);
            throw;
        }
        followBook(stored, owners);
        writeServer();
    }

    void followBook(const std::vector<std::pair<std::size_t, std::int64_t>> &stored,
                    const std::vector<std::size_t> &owners)
    {
        if (stored.empty())
            return;
        StateBatch batch(state_);
        for (const auto &[index, id] : stored) {
            SyncAction &action = actions_[owners[index]];
            if (action.kind == Kind::Download) {
                if (id == 0)
                    continue; // another copy added meanwhile: the next sync pairs it by its fields
                action.after.id = id;
            } else if (id == 0 && action.book->kind != BookChange::Kind::Remove) {
                continue; // the entry is gone meanwhile: the next sync sees it deleted here
            }
            action.bookDone = true;
            if (!action.server)
                finish(action);
        }
        batch.end();
    }

    void writeServer()
    {
        if (std::none_of(actions_.begin(), actions_.end(), [](const SyncAction &action) { return action.server; }))
            return;
        // The writes go in short batches, which the collection may send at once; each row is
        // written once its answer is in. The rows in short batches too, so a window storing
        // meanwhile waits at most that long.
        std::optional<StateBatch> batch(std::in_place, state_);
        QElapsedTimer batchAge;
        batchAge.start();
        std::vector<SyncAction *> pending;
        std::set<QString> pendingHrefs;
        const auto flush = [&] {
            std::vector<CollectionWrite> writes;
            writes.reserve(pending.size());
            for (const SyncAction *action : pending)
                writes.push_back(*action->server);
            const std::vector<WriteResult> results = collection_.writeAll(writes);
            std::exception_ptr failure;
            for (std::size_t i = 0; i < pending.size(); ++i) {
                if (results[i].failure && !failure)
                    failure = results[i].failure;
                if (results[i].answered)
                    answered(*pending[i], results[i]);
            }
            pending.clear();
            pendingHrefs.clear();
            if (failure)
                std::rethrow_exception(failure);
            if (batchAge.elapsed() > 200) {
                batch->end();
                batch.emplace(state_);
                batchAge.restart();
            }
        };
        for (SyncAction &action : actions_) {
            if (!action.server || (action.book && !action.bookDone))
                continue;
            if (pendingHrefs.contains(action.server->href))
                flush();
            pending.push_back(&action);
            pendingHrefs.insert(action.server->href);
            if (pending.size() == kWritesAtOnce)
                flush();
        }
        if (!pending.empty())
            flush();
        batch->end();
    }

    void answered(SyncAction &action, const WriteResult &result)
    {
        const ServerWrite &write = *action.server;
        if (result.outcome == WriteOutcome::PreconditionFailed
            || (result.outcome == WriteOutcome::Gone && !write.isDelete)) {
            // Changed or deleted there meanwhile: the next pass reads it again.
            refused_ = true;
            refusedHrefs_.insert(write.href);
            return;
        }
        if (!write.isDelete) {
            action.after.etag = result.etag;
            written_.insert(write.href);
        }
        finish(action);
    }

    // The token kept is one the server gave after this sync's own writes, so a later sync never
    // asks from a point before them (a collection made anew may give an old token's answer).
    void keepToken(const QString &token, const RemoteListing &listing)
    {
        const bool wrote = std::any_of(actions_.begin(), actions_.end(),
                                       [](const SyncAction &action) { return action.server.has_value(); });
        if (!options_.useSyncTokens) {
            // Compared by ETag: a token kept from before would hide this sync's writes.
            if (wrote && !token.isEmpty())
                state_.setSyncToken(QString());
            if (std::any_of(written_.begin(), written_.end(),
                            [this](const QString &href) { return rows_.at(href).etag.isEmpty(); }))
                adoptOwnEtags(collection_.changesSince(QString(), false));
            return;
        }
        if (listing.syncToken.isEmpty()) {
            if (!token.isEmpty())
                state_.setSyncToken(QString());
            return;
        }
        if (!wrote) {
            if (listing.syncToken != token)
                state_.setSyncToken(listing.syncToken);
            return;
        }
        // Another client's change meanwhile: no token names what the state holds now (a server may
        // leave out of a later answer a card made and deleted since the token), so the next sync
        // lists every card.
        const RemoteListing after = collection_.changesSince(listing.syncToken, true);
        state_.setSyncToken(onlyOwnWrites(after) ? after.syncToken : QString());
    }

    // True when every change `after` lists is one of this sync's own writes, known by its ETag;
    // a card put without an ETag in the answer is read once and known by its fields.
    bool onlyOwnWrites(const RemoteListing &after)
    {
        if (after.syncToken.isEmpty())
            return false;
        QStringList unknown;
        for (const auto &[href, etag] : after.present) {
            const auto row = rows_.find(href);
            if (row == rows_.end())
                return false;
            if (row->second.etag.isEmpty() && written_.contains(href))
                unknown.append(href);
            else if (row->second.etag != etag)
                return false;
        }
        for (const QString &href : after.removed)
            if (rows_.contains(href))
                return false;
        if (after.complete)
            for (const auto &[href, row] : rows_)
                if (!after.present.contains(href))
                    return false;
        return unknown.isEmpty() || adoptOwnEtags(after);
    }

    // The cards this pass put without an ETag in the answer, read once: known by their fields,
    // they take the ETag `listing` gives. False when one is not the card put.
    bool adoptOwnEtags(const RemoteListing &listing)
    {
        QStringList unknown;
        for (const QString &href : written_)
            if (rows_.contains(href) && rows_.at(href).etag.isEmpty() && listing.present.contains(href))
                unknown.append(href);
        if (unknown.isEmpty())
            return true;
        StateBatch batch(state_);
        const std::vector<RemoteCard> cards = collection_.fetch(unknown, options_.batch);
        bool all = static_cast<qsizetype>(cards.size()) == unknown.size();
        for (const RemoteCard &card : cards) {
            SyncedEntry row = rows_.at(card.href);
            if (card.etag.isEmpty() || card.etag != listing.present.at(card.href)
                || !sameEntry(fieldsOfCard(card.card), row.fields)) {
                all = false;
                continue;
            }
            row.etag = card.etag;
            row.card = card.card; // as the server keeps it (some rewrite every card they store)
            putRow(row);
        }
        batch.end();
        return all;
    }

    SyncBook &book_;
    SyncState &state_;
    SyncCollection &collection_;
    const SyncOptions &options_;
    SyncReport &report_;
    std::set<QString> &refusedHrefs_;
    const QString rev_;

    std::map<QString, SyncedEntry> rows_;
    std::set<std::int64_t> pairedIds_;
    std::set<QString> pairedHrefs_;  // cards a first sync met by their UID
    std::set<QString> plannedHrefs_; // new cards' hrefs
    std::set<QString> written_;      // cards this pass put
    std::map<QString, RemoteCard> fetched_;
    std::map<std::int64_t, BookEntry> entries_;
    int serverCards_ = 0; // the cards on the server, as the listing and the state tell them
    std::vector<SyncAction> actions_;
    bool refused_ = false;
};

} // namespace

SyncReport syncWithCollection(SyncBook &book, SyncState &state, SyncCollection &collection, const SyncOptions &options)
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
