#include "sync/recordset_book.h"

#include "base/failure.h"
#include "records/book_cards.h"
#include "records/book_name.h"
#include "records/open/book_writer_source.h"
#include "records/open/record_source.h"
#include "sync/field_merge.h"

#include <map>

namespace {

const std::array<QString, kFieldCount> &fieldNames()
{
    static const std::array<QString, kFieldCount> names = [] {
        std::array<QString, kFieldCount> made;
        for (std::size_t i = 0; i < kFieldCount; ++i)
            made[i] = QLatin1String(kEntryFields[i].dataField);
        return made;
    }();
    return names;
}

EntryValues currentFields(const Recordset &records)
{
    EntryValues fields;
    for (std::size_t i = 0; i < kFieldCount; ++i)
        fields[i] = records.fieldValue(fieldNames()[i]);
    return fields;
}

} // namespace

RecordsetBook::RecordsetBook(const QString &name, MissingBook missing)
    : records_(openRecordSource(name, {}, missing))
    , name_(name)
{
    if (records_->isReadOnly()) {
        const QString reason = records_->readOnlyReason();
        throw Failure(
            QStringLiteral("the address book %1 is read-only%2, so nothing can be synced into it")
                .arg(quoted(shownBookName(name)), reason.isEmpty() ? QString() : QStringLiteral(", %1").arg(reason)));
    }
    // The sync is the only user of this cursor; a notice (an entry stored anew) is no failure.
    records_->setNotice([](const RecordNotice &) {});
}

RecordsetBook::~RecordsetBook()
{
    try {
        records_->close();
    } catch (const Failure &) {
        // Nothing is pending: every change was stored, or its failure already reported.
    }
}

std::vector<BookEntry> RecordsetBook::entries()
{
    std::vector<BookEntry> all;
    if (records_->isEmpty())
        return all;
    const StoredCards cards = readStoredCards(name_);
    UnbrokenWalk walk(*records_);
    records_->moveFirst();
    while (!records_->atEnd() && records_->hasCurrent()) {
        const std::int64_t id = records_->currentId();
        const auto card = cards.find(id);
        all.push_back({id, currentFields(*records_), card == cards.end() ? QByteArray() : card->second.toUtf8()});
        records_->moveNext();
    }
    return all;
}

void RecordsetBook::apply(const std::vector<BookChange> &changes,
                          const std::function<void(std::size_t, std::int64_t)> &applied)
{
    // Updates and removals in one walk, then the additions at the end.
    std::map<std::int64_t, std::size_t> byId;
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (changes[i].kind != BookChange::Kind::Add)
            byId.emplace(changes[i].id, i);
    // An update is told once its card is stored too, after the walk.
    std::vector<std::pair<std::size_t, std::int64_t>> updated;
    std::map<std::int64_t, std::optional<QString>> cards;
    if (!byId.empty() && !records_->isEmpty()) {
        records_->moveFirst();
        while (!byId.empty() && !records_->atEnd() && records_->hasCurrent()) {
            const auto found = byId.find(records_->currentId());
            if (found == byId.end()) {
                records_->moveNext();
                continue;
            }
            const std::size_t index = found->second;
            const BookChange &change = changes[index];
            byId.erase(found);
            const std::int64_t id = records_->currentId();
            if (change.kind == BookChange::Kind::Remove) {
                records_->deleteCurrent();
                applied(index, id);
            } else {
                const EntryValues now = currentFields(*records_);
                if (!sameEntry(now, change.fields)) {
                    records_->edit();
                    for (std::size_t f = 0; f < kFieldCount; ++f)
                        if (now[f].value_or(QString()) != change.fields[f].value_or(QString()))
                            records_->setPendingText(f, change.fields[f].value_or(QString()));
                    records_->storePending();
                }
                if (change.withCard)
                    cards.emplace(id, change.card);
                updated.emplace_back(index, id);
            }
            records_->moveNext();
        }
    }
    if (!cards.empty())
        openBookWriter(name_)->replaceCards(cards);
    for (const auto &[index, id] : updated)
        applied(index, id);
    for (const auto &[id, index] : byId)
        applied(index, 0); // gone meanwhile
    // The additions in one transaction, as an import appends them: thousands of cards coming
    // down on a first sync are one store, not thousands. They are the last entries of the book
    // then, in their order; a fresh cursor reads their IDs.
    std::vector<std::size_t> added;
    std::vector<EntryValues> entries;
    EntryCards addedCards;
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (changes[i].kind == BookChange::Kind::Add) {
            added.push_back(i);
            entries.push_back(changes[i].fields);
            addedCards.push_back(changes[i].withCard ? changes[i].card : std::nullopt);
        }
    if (added.empty())
        return;
    for (EntryValues &fields : entries)
        for (FieldValue &field : fields)
            field = field.value_or(QString());
    records_->close();
    records_.reset();
    openBookWriter(name_)->append(entries, addedCards, BookWriter::Into::AnyBook);
    records_ = openRecordSource(name_);
    records_->setNotice([](const RecordNotice &) {});
    std::vector<std::int64_t> ids(added.size(), 0);
    if (!records_->isEmpty()) {
        records_->moveLast();
        for (std::size_t k = added.size(); k-- > 0 && records_->hasCurrent();) {
            if (!sameEntry(currentFields(*records_), entries[k]))
                break; // another copy added meanwhile: the next sync pairs these by their fields
            ids[k] = records_->currentId();
            records_->movePrevious();
        }
    }
    for (std::size_t k = 0; k < added.size(); ++k)
        applied(added[k], ids[k]);
}

QString RecordsetBook::missingCardGrant()
{
    return openBookWriter(name_)->missingCardGrant();
}
