#include "sync/recordset_book.h"

#include "base/failure.h"
#include "records/book_name.h"
#include "records/record_source.h"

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
        fields[i] = records.Fields(fieldNames()[i]);
    return fields;
}

} // namespace

RecordsetBook::RecordsetBook(const QString &name)
    : records_(openRecordSource(name))
    , name_(name)
{
    if (records_->isReadOnly())
        throw Failure(QStringLiteral("the address book %1 opens read-only, so nothing can be synced into it")
                          .arg(quoted(shownBookName(name))));
    // The sync is the only user of this cursor; a notice (an entry stored anew) is no failure.
    records_->setNotice([](const QString &) {});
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
    UnbrokenWalk walk(*records_);
    records_->MoveFirst();
    while (records_->EOF_() == Recordset::kFalse && records_->hasCurrent()) {
        all.push_back({records_->currentId(), currentFields(*records_), {}});
        records_->MoveNext();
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
    if (!byId.empty() && !records_->isEmpty()) {
        records_->MoveFirst();
        while (!byId.empty() && records_->EOF_() == Recordset::kFalse && records_->hasCurrent()) {
            const auto found = byId.find(records_->currentId());
            if (found == byId.end()) {
                records_->MoveNext();
                continue;
            }
            const std::size_t index = found->second;
            const BookChange &change = changes[index];
            byId.erase(found);
            if (change.kind == BookChange::Kind::Remove) {
                const std::int64_t id = records_->currentId();
                records_->Delete();
                applied(index, id);
            } else {
                const EntryValues now = currentFields(*records_);
                records_->Edit();
                for (std::size_t f = 0; f < kFieldCount; ++f)
                    if (now[f].value_or(QString()) != change.fields[f].value_or(QString()))
                        records_->setPendingText(f, change.fields[f].value_or(QString()));
                records_->storePending();
                applied(index, records_->currentId());
            }
            records_->MoveNext();
        }
    }
    for (const auto &[id, index] : byId)
        applied(index, 0); // gone meanwhile
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (changes[i].kind != BookChange::Kind::Add)
            continue;
        records_->AddNew();
        for (std::size_t f = 0; f < kFieldCount; ++f)
            records_->setPendingText(f, changes[i].fields[f].value_or(QString()));
        records_->storePending();
        applied(i, records_->currentId());
    }
}
