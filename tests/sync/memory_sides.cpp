#include "tests/sync/memory_sides.h"

#include "base/failure.h"
#include "contacts/card_text.h"

#include <QCryptographicHash>

#include <stdexcept>

void StepFaults::step(const char *what)
{
    if (dead_)
        throw Failure(QStringLiteral("the process is gone (%1)").arg(QLatin1String(what)));
    log_.append(QLatin1String(what));
    if (++steps_ != failAt_)
        return;
    dead_ = kill_;
    throw Failure(QStringLiteral("fault planted at step %1: %2").arg(steps_).arg(QLatin1String(what)));
}

void StepFaults::revive()
{
    steps_ = 0;
    log_.clear();
    failAt_ = -1;
    kill_ = false;
    dead_ = false;
}

void StepFaults::plant(int step, bool kill)
{
    revive();
    failAt_ = step;
    kill_ = kill;
}

// -- the book --

void MemoryBook::apply(const std::vector<BookChange> &changes,
                       const std::function<void(std::size_t, std::int64_t)> &applied)
{
    std::vector<std::size_t> added;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const BookChange &change = changes[i];
        if (change.kind == BookChange::Kind::Add) {
            added.push_back(i);
            continue;
        }
        const auto entry =
            std::find_if(entries_.begin(), entries_.end(), [&](const BookEntry &e) { return e.id == change.id; });
        if (entry == entries_.end()) {
            applied(i, 0);
            continue;
        }
        faults_.step("a store in the book");
        if (change.kind == BookChange::Kind::Remove) {
            entries_.erase(entry);
        } else {
            for (std::size_t f = 0; f < kFieldCount; ++f)
                entry->fields[f] = change.fields[f].value_or(QString());
            if (change.withCard)
                entry->card = change.card ? change.card->toUtf8() : QByteArray();
        }
        applied(i, change.id);
    }
    if (added.empty())
        return;
    faults_.step("the additions to the book");
    std::vector<std::int64_t> ids;
    for (const std::size_t i : added) {
        EntryValues fields = changes[i].fields;
        for (FieldValue &field : fields)
            field = field.value_or(QString());
        entries_.push_back({nextId_, fields, changes[i].card ? changes[i].card->toUtf8() : QByteArray()});
        ids.push_back(nextId_++);
    }
    for (std::size_t k = 0; k < added.size(); ++k)
        applied(added[k], ids[k]);
}

std::int64_t MemoryBook::add(const EntryValues &fields, const QByteArray &card)
{
    entries_.push_back({nextId_, fields, card});
    return nextId_++;
}

void MemoryBook::edit(std::int64_t id, std::size_t field, const QString &text)
{
    for (BookEntry &entry : entries_)
        if (entry.id == id)
            entry.fields[field] = text;
}

void MemoryBook::remove(std::int64_t id)
{
    std::erase_if(entries_, [id](const BookEntry &entry) { return entry.id == id; });
}

// -- the state --

void MemoryState::pair(const QString &collection)
{
    faults_.step("pairing");
    pairing_ = SyncPairing{collection, QString()};
    committed_.clear();
}

void MemoryState::setSyncToken(const QString &token)
{
    faults_.step("keeping the sync token");
    if (!pairing_)
        throw std::logic_error("a token for a book not paired");
    if (batch_)
        batchToken_ = token;
    else
        pairing_->syncToken = token;
}

std::vector<SyncedEntry> MemoryState::entries()
{
    std::vector<SyncedEntry> rows;
    for (const auto &[href, row] : committed_)
        rows.push_back(row);
    return rows;
}

void MemoryState::put(const SyncedEntry &entry)
{
    faults_.step("a state row written");
    for (const auto &[href, row] : writing())
        if (href != entry.href && row.id && entry.id && *row.id == *entry.id)
            throw std::logic_error("two state rows name one entry");
    writing()[entry.href] = entry;
}

void MemoryState::remove(const QString &href)
{
    faults_.step("a state row removed");
    writing().erase(href);
}

void MemoryState::beginBatch()
{
    if (batch_)
        throw std::logic_error("a state batch begun inside another");
    batch_ = committed_;
}

void MemoryState::endBatch()
{
    if (!batch_)
        throw std::logic_error("a state batch ended that was not begun");
    std::optional<std::map<QString, SyncedEntry>> batch = std::move(batch_);
    std::optional<QString> token = std::move(batchToken_);
    batch_.reset();
    batchToken_.reset();
    faults_.step("a state batch committed"); // a failed commit keeps nothing of the batch
    committed_ = std::move(*batch);
    if (token && pairing_)
        pairing_->syncToken = *token;
}

// -- the collection --

QString MemoryCollection::hrefFor(const QString &uid) const
{
    return QStringLiteral("/ann/book/%1.vcf").arg(uid);
}

void MemoryCollection::changed(const QString &href)
{
    ++version_;
    log_.emplace_back(version_, href);
}

QString MemoryCollection::handOut()
{
    QString token = currentToken();
    if (tokens_ == Tokens::OfContent) {
        std::map<QString, QString> members;
        for (const auto &[name, card] : cards_)
            members[name] = card.etag;
        snapshots_[token] = members;
    }
    return token;
}

QString MemoryCollection::currentToken() const
{
    switch (tokens_) {
    case Tokens::Counter:
        return QStringLiteral("e%1-v%2").arg(epoch_).arg(version_);
    case Tokens::OfContent: {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (const auto &[href, card] : cards_)
            hash.addData((href + u' ' + card.etag + u'\n').toUtf8());
        return QString::fromLatin1(hash.result().toHex());
    }
    case Tokens::None:
        break;
    }
    return {};
}

RemoteListing MemoryCollection::whole()
{
    RemoteListing listing;
    listing.complete = true;
    for (const auto &[href, card] : cards_)
        listing.present[href] = card.etag;
    listing.syncToken = handOut();
    return listing;
}

RemoteListing MemoryCollection::changesSince(const QString &token, bool useTokens)
{
    faults_.step(useTokens && tokens_ != Tokens::None ? "sync-collection" : "the ETag listing");
    if (!useTokens || tokens_ == Tokens::None) {
        RemoteListing listing = whole();
        listing.syncToken.clear();
        return listing;
    }
    if (token.isEmpty())
        return whole();
    RemoteListing delta;
    delta.syncToken = handOut();
    if (tokens_ == Tokens::OfContent) {
        if (token == delta.syncToken)
            return delta; // the same members: nothing changed, as far as the token tells
        const auto then = snapshots_.find(token);
        if (then == snapshots_.end())
            return whole(); // a token no longer known
        for (const auto &[href, card] : cards_)
            if (then->second.find(href) == then->second.end() || then->second.at(href) != card.etag)
                delta.present[href] = card.etag;
        for (const auto &[href, etag] : then->second)
            if (!cards_.contains(href))
                delta.removed.append(href);
        return delta;
    }
    const QString prefix = QStringLiteral("e%1-v").arg(epoch_);
    bool known = false;
    const int since = token.startsWith(prefix) ? token.mid(prefix.size()).toInt(&known) : 0;
    if (!known || since > version_)
        return whole();
    for (const auto &[version, href] : log_) {
        if (version <= since)
            continue;
        if (const auto card = cards_.find(href); card != cards_.end()) {
            delta.removed.removeAll(href);
            delta.present[href] = card->second.etag;
        } else {
            delta.present.erase(href);
            if (!delta.removed.contains(href))
                delta.removed.append(href);
        }
    }
    return delta;
}

std::optional<RemoteListing> MemoryCollection::everything(std::vector<RemoteCard> &cards)
{
    if (tokens_ == Tokens::None)
        return std::nullopt;
    faults_.step("the collection's sync token");
    faults_.step("every card at once");
    for (const auto &[href, card] : cards_)
        cards.push_back(card);
    return whole();
}

std::vector<RemoteCard> MemoryCollection::fetch(const QStringList &hrefs, int batch)
{
    std::vector<RemoteCard> found;
    for (qsizetype at = 0; at < hrefs.size(); at += batch) {
        faults_.step("addressbook-multiget");
        for (const QString &href : hrefs.mid(at, batch))
            if (const auto card = cards_.find(href); card != cards_.end())
                found.push_back(card->second);
    }
    return found;
}

WriteOutcome MemoryCollection::put(const QString &href, const QByteArray &card, const QString &etag, QString *newEtag)
{
    faults_.step("PUT");
    const auto now = cards_.find(href);
    if (etag.isEmpty() && now != cards_.end())
        return WriteOutcome::PreconditionFailed;
    if (!etag.isEmpty() && now == cards_.end())
        return WriteOutcome::Gone;
    if (!etag.isEmpty() && now->second.etag != etag)
        return WriteOutcome::PreconditionFailed;
    const QString given = QStringLiteral("\"%1\"").arg(++etags_);
    cards_[href] = {href, given, card};
    changed(href);
    *newEtag = etagOnPut ? given : QString();
    return WriteOutcome::Done;
}

WriteOutcome MemoryCollection::remove(const QString &href, const QString &etag)
{
    faults_.step("DELETE");
    const auto now = cards_.find(href);
    if (now == cards_.end())
        return WriteOutcome::Gone;
    if (!etag.isEmpty() && now->second.etag != etag)
        return WriteOutcome::PreconditionFailed;
    cards_.erase(now);
    changed(href);
    return WriteOutcome::Done;
}

QString MemoryCollection::add(const QByteArray &card)
{
    QString uid = uidOfCard(card);
    if (uid.isEmpty())
        uid = QStringLiteral("other-%1").arg(++named_);
    QString href = QStringLiteral("/ann/book/phone-%1.vcf").arg(uid);
    cards_[href] = {href, QStringLiteral("\"%1\"").arg(++etags_), card};
    changed(href);
    return href;
}

void MemoryCollection::change(const QString &href, const QByteArray &card)
{
    cards_[href] = {href, QStringLiteral("\"%1\"").arg(++etags_), card};
    changed(href);
}

void MemoryCollection::drop(const QString &href)
{
    changed(href); // first: a caller may name it by a key of cards(), which the erase frees
    cards_.erase(href);
}

void MemoryCollection::reset()
{
    cards_.clear();
    log_.clear();
    snapshots_.clear();
    ++epoch_;
    version_ = 0;
}

QByteArray memoryCard(const QString &uid, const EntryValues &fields)
{
    return cardWithUid(newCard(fields, uid), uid);
}
