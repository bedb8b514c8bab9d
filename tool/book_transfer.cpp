#include "tool/book_transfer.h"

#include "base/failure.h"
#include "contacts/card_file_reader.h"
#include "contacts/csv_reader.h"
#include "contacts/csv_writer.h"
#include "contacts/ldif_reader.h"
#include "contacts/ldif_writer.h"
#include "contacts/vcard_writer.h"
#include "records/book_cards.h"
#include "records/book_name.h"
#include "records/open/book_writer_source.h"
#include "records/open/record_source.h"
#include "records/stored_text.h"

#include <QFileInfo>

#include <array>
#include <functional>

namespace {

// Opening a missing or empty file makes a new book, which reading from a book must never do.
void requireExisting(const QString &name)
{
    if (isServerBookName(name))
        return;
    const QFileInfo file(name);
    if (!file.exists())
        throw Failure(QStringLiteral("The address book %1 does not exist.").arg(quoted(name)));
    if (file.isFile() && file.size() == 0)
        throw Failure(QStringLiteral("The file %1 is not an address book: the file is empty. The file was left as it "
                                     "was.")
                          .arg(quoted(name)));
}

// An Access file opens read-only without a question: nobody is asked.
std::unique_ptr<Recordset> openBook(const QString &name)
{
    return openRecordSource(name);
}

// The same for reading alone: a name that holds no book is refused, so that reading never makes
// one (a server's empty database included).
std::unique_ptr<Recordset> openBookToRead(const QString &name)
{
    return openRecordSource(name, {}, MissingBook::Refused);
}

// Hands every entry of `book`, in its order, to `take` with its ID.
void walk(Recordset &book, const std::function<void(std::int64_t, const EntryValues &)> &take)
{
    if (book.isEmpty())
        return;
    std::array<QString, kFieldCount> names;
    for (std::size_t f = 0; f < kFieldCount; ++f)
        names[f] = QLatin1String(kEntryFields[f].dataField);
    book.moveFirst();
    while (!book.atEnd()) {
        EntryValues entry;
        for (std::size_t f = 0; f < kFieldCount; ++f)
            entry[f] = book.fieldValue(names[f]);
        take(book.currentId(), entry);
        book.moveNext();
    }
}

// Scans the existing book `name`, every entry in its order as the bytes it stores, and lets go of it.
// Opened to scan: a kind that reads its view in one scan reads no key set first.
void scanBook(const QString &name, const EntryScan &take)
{
    requireExisting(name);
    const std::unique_ptr<Recordset> book = openRecordSource(name, {}, MissingBook::Refused, OpenPurpose::Scan);
    book->scanEntries(take);
    book->close();
}

// Walks the existing book `name` and lets go of it.
void walkBook(const QString &name, const std::function<void(std::int64_t, const EntryValues &)> &take)
{
    requireExisting(name);
    const std::unique_ptr<Recordset> book = openBookToRead(name);
    walk(*book, take);
    book->close();
}

// That the book takes no stores, and why when it knows.
QString readOnly(const Recordset &book, const QString &name, const QString &outcome)
{
    const QString reason = book.readOnlyReason();
    if (reason.isEmpty())
        return QStringLiteral("The address book %1 is read-only. %2").arg(quoted(shownBookName(name)), outcome);
    return QStringLiteral("The address book %1 is read-only, %2. %3").arg(quoted(shownBookName(name)), reason, outcome);
}

} // namespace

std::vector<EntryValues> readBookEntries(const QString &name)
{
    std::vector<EntryValues> entries;
    walkBook(name, [&entries](std::int64_t, const EntryValues &entry) { entries.push_back(entry); });
    return entries;
}

void exportBook(const QString &name, ContactFormat format, const ByteSink::Drain &drain, ExportCounts *counts)
{
    // A failure throws before the sink is finished: what was handed on is thrown away.
    ExportCounts counted;
    QByteArray buffer;
    ByteSink out(buffer, drain);
    if (format == ContactFormat::Csv) {
        appendCsvHeader(buffer);
        scanBook(name, [&](std::int64_t id, const Utf8Entry &entry) {
            appendCsvRow(out, id, entry);
            ++counted.entries;
        });
    } else {
        // Read once the scan has opened the book, so a file that is no book is named as such.
        std::optional<StoredCards> cards;
        scanBook(name, [&](std::int64_t id, const Utf8Entry &entry) {
            ++counted.entries;
            if (!cards)
                cards = readStoredCards(name);
            std::optional<Card> card;
            if (const auto kept = cards->find(id); kept != cards->end()) {
                card = Card::parse(kept->second);
                ++(card ? counted.fromCards : counted.damagedCards);
            }
            try {
                if (format == ContactFormat::Ldif)
                    appendLdif(out, entry, card ? &*card : nullptr);
                else
                    appendVcard(out, entry, card ? &*card : nullptr);
            } catch (const Failure &failure) {
                throw Failure(QStringLiteral("Entry %1 of %2 cannot be written as a vCard: %3. Nothing was written.")
                                  .arg(counted.entries)
                                  .arg(quoted(shownBookName(name)), failure.message()));
            }
        });
    }
    out.finish();
    if (counts)
        *counts = counted;
}

QByteArray exportBook(const QString &name, ContactFormat format, ExportCounts *counts)
{
    QByteArray whole;
    exportBook(
        name, format, [&whole](const QByteArray &bytes) { whole += bytes; }, counts);
    return whole;
}

ContactsRead readContacts(const QByteArray &bytes, ContactFormat format, const ReadOptions &options)
{
    if (format == ContactFormat::Csv)
        return readCsvFile(bytes, options);
    if (format == ContactFormat::Ldif)
        return readLdifFile(bytes, options);
    return readCardFile(bytes, options);
}

void importInto(const QString &name, const std::vector<EntryValues> &entries, const EntryCards &cards)
{
    {
        const std::unique_ptr<Recordset> book = openBook(name);
        if (book->isReadOnly())
            throw Failure(readOnly(*book, name, QStringLiteral("Nothing was stored.")));
        book->close();
    }
    openBookWriter(name)->append(entries, cards, BookWriter::Into::AnyBook);
}

namespace {

// An entry's values held as the bytes a scan handed, for as long as a copy needs them.
using HeldEntry = std::array<std::optional<QByteArray>, kFieldCount>;

HeldEntry held(const Utf8Entry &entry)
{
    HeldEntry kept;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (entry[f])
            kept[f] = QByteArray(entry[f]->data(), static_cast<qsizetype>(entry[f]->size()));
    }
    return kept;
}

Utf8Entry viewOf(const HeldEntry &entry)
{
    Utf8Entry view;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (entry[f])
            view[f] = std::string_view(entry[f]->constData(), static_cast<std::size_t>(entry[f]->size()));
    }
    return view;
}

QString shown(const Utf8Value &value)
{
    return value ? quoted(textOfUtf8(value->data(), static_cast<qsizetype>(value->size()))) : QStringLiteral("Null");
}

} // namespace

std::size_t copyBook(const QString &from, const QString &to)
{
    // Each value is held once, as the UTF-8 the scan hands, and stored as it is.
    std::vector<HeldEntry> entries;
    std::vector<std::int64_t> ids;
    scanBook(from, [&](std::int64_t id, const Utf8Entry &entry) {
        entries.push_back(held(entry));
        ids.push_back(id);
    });
    EntryCards cards;
    if (!entries.empty()) {
        const StoredCards kept = readStoredCards(from);
        for (const std::int64_t id : ids) {
            const auto card = kept.find(id);
            cards.push_back(card == kept.end() ? std::nullopt : std::optional<QString>(card->second));
        }
    }
    {
        const std::unique_ptr<Recordset> target = openBook(to);
        if (target->isReadOnly())
            throw Failure(readOnly(*target, to, QStringLiteral("Nothing was copied.")));
        if (!target->isEmpty())
            throw Failure(QStringLiteral("The address book %1 already holds entries: copy fills only a new or empty "
                                         "book. Nothing was copied.")
                              .arg(quoted(shownBookName(to))));
        target->close();
    }
    {
        std::vector<Utf8Entry> views;
        views.reserve(entries.size());
        for (const HeldEntry &entry : entries)
            views.push_back(viewOf(entry));
        openBookWriter(to)->append(views, cards, BookWriter::Into::EmptyBook);
    }

    // What the copy holds now, read back entry by entry beside what was stored.
    std::size_t i = 0;
    scanBook(to, [&](std::int64_t, const Utf8Entry &stored) {
        if (i == entries.size()) {
            ++i;
            return;
        }
        const Utf8Entry wanted = viewOf(entries[i]);
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            if (stored[f] != wanted[f])
                throw Failure(QStringLiteral("The copy in %1 reads back another value for entry %2's %3: %4 "
                                             "instead of %5.")
                                  .arg(quoted(shownBookName(to)))
                                  .arg(i + 1)
                                  .arg(QLatin1String(kEntryFields[f].caption), shown(stored[f]), shown(wanted[f])));
        }
        ++i;
    });
    if (i != entries.size())
        throw Failure(QStringLiteral("The copy in %1 reads back %2 entries instead of %3.")
                          .arg(quoted(shownBookName(to)))
                          .arg(i)
                          .arg(entries.size()));
    return entries.size();
}
