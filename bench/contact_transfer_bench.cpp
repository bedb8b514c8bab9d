// How addressbook-tool's export and import of 100,000 entries compare with SQLite alone.
//
// Export (the book opened by name, walked through the record source, every entry written as a
// vCard or a CSV row) against the baseline of the same run: one plain scan of the five fields
// through the view, each read into a QString. Import (the file read by the strict reader, then
// appended in one transaction to a new book) against a plain prepared INSERT of the same rows
// in one transaction into a new book. The record source's scan, which an export reads the book
// with, and its walk through the cursor, which a copy reads it with, are printed on their own. The vCards the book
// writes hold nothing beyond the five fields, so they keep no card; "phone vCard" is the same file with a phone number,
// an e-mail address and a note in every card, each of which is then kept whole beside its entry. Each is the median of
// five runs (the machines are noisy). Targets: an export at most 1.3x the plain scan; an import at most 1.5x the plain
// insert, 3x for the phone vCard.
#include "bench/bench_book.h"
#include "records/entry_fields.h"
#include "records/open/record_source.h"
#include "records/sqlite/sqlite_recordset.h"
#include "tool/book_transfer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kEntries = 100'000;
constexpr int kRuns = 5;
constexpr double kExportOfScan = 1.3;
constexpr double kImportOfInsert = 1.5;
constexpr double kPhoneImportOfInsert = 3.0;

// The median of the runs of one figure, as its runs come.
class Median {
public:
    void add(double seconds) { times_.push_back(seconds); }
    double value() const
    {
        std::vector<double> sorted = times_;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    }

private:
    std::vector<double> times_;
};

const char *verdict(double ratio, double target)
{
    return ratio <= target ? "met" : "NOT met";
}

double plainScan(const QString &path, qsizetype &checksum)
{
    const auto start = Clock::now();
    SqliteDb db = openRaw(path);
    Statement select(db.get(), R"(SELECT FirstName, LastName, Address, City, StateOrProvince FROM "Addresses Query")");
    while (select.step()) {
        for (int c = 0; c < static_cast<int>(kFieldCount); ++c) {
            const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select.get(), c)),
                                                   sqlite3_column_bytes(select.get(), c));
            checksum += text.size();
        }
    }
    return secondsSince(start);
}

double plainInsert(const QString &path, const std::vector<EntryValues> &entries)
{
    QFile::remove(path);
    const auto start = Clock::now();
    SqliteDb db = openRaw(path);
    SqliteRecordset::createSchema(db.get());
    execute(db.get(), "BEGIN IMMEDIATE", {});
    Statement insert(db.get(), "INSERT INTO Addresses (FirstName, LastName, Address, City, StateOrProvince) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)");
    for (const EntryValues &entry : entries) {
        insert.reset();
        for (std::size_t f = 0; f < kFieldCount; ++f)
            insert.bindText(static_cast<int>(f) + 1, entry[f].value_or(QString()));
        insert.step();
    }
    execute(db.get(), "COMMIT", {});
    return secondsSince(start);
}

// The part of an export that is the record source's: the scan that hands every field's bytes.
double timedScan(const QString &path, qsizetype &checksum)
{
    const auto start = Clock::now();
    const std::unique_ptr<Recordset> book = openRecordSource(path, nullptr);
    book->scanEntries([&checksum](std::int64_t, const Utf8Entry &entry) {
        for (const Utf8Value &value : entry)
            checksum += value ? static_cast<qsizetype>(value->size()) : 0;
    });
    book->close();
    return secondsSince(start);
}

// The walk through the cursor that reads every field, as a copy reads the book.
double timedWalk(const QString &path)
{
    const auto start = Clock::now();
    (void)readBookEntries(path);
    return secondsSince(start);
}

double timedExport(const QString &path, ContactFormat format, QByteArray &file)
{
    const auto start = Clock::now();
    file = exportBook(path, format);
    return secondsSince(start);
}

double timedImport(const QString &path, const QByteArray &file, ContactFormat format, std::size_t &count)
{
    QFile::remove(path);
    const auto start = Clock::now();
    const ReadContacts read = readContacts(file, format);
    importInto(path, read.entries, read.cards);
    count = read.entries.size();
    return secondsSince(start);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString book = QDir(dir.path()).filePath(QStringLiteral("book.mdb"));
    const QString target = QDir(dir.path()).filePath(QStringLiteral("target.mdb"));
    makeGeneratedBook(book, kEntries, [](int i) { return QStringLiteral("City%1").arg(i % 977); });
    const std::vector<EntryValues> rows = readBookEntries(book);

    qsizetype checksum = 0;
    Median scans;
    Median inserts;
    Median walks;
    Median sourceScans;
    for (int run = 0; run < kRuns; ++run) {
        scans.add(plainScan(book, checksum));
        inserts.add(plainInsert(target, rows));
        walks.add(timedWalk(book));
        sourceScans.add(timedScan(book, checksum));
    }
    const double scan = scans.value();
    const double insert = inserts.value();
    const double walk = walks.value();
    const double sourceScan = sourceScans.value();
    std::printf("%d entries: plain scan %.3f s, plain insert %.3f s (checksum %lld)\n", kEntries, scan, insert,
                static_cast<long long>(checksum));
    std::printf("the record source's scan of all five fields alone: %.3f s, its scan/plain scan %.2f\n", sourceScan,
                sourceScan / scan);
    std::printf("the record source's walk of all five fields alone: %.3f s, walk/scan %.2f\n", walk, walk / scan);
    std::printf("%-11s %10s %10s %13s %10s %13s   targets: export/scan <= %.1f, import/insert <= %.1f (phone %.1f)\n",
                "format", "export s", "bytes", "export/scan", "import s", "import/insert", kExportOfScan,
                kImportOfInsert, kPhoneImportOfInsert);
    for (const ContactFormat format : {ContactFormat::VCard, ContactFormat::Csv}) {
        QByteArray file;
        Median exports;
        Median imports;
        std::size_t count = 0;
        // The exports first, then the imports: an export timed after an import in the same
        // process starts from the heap the import left and took a third longer for vCards than
        // when run on its own, as the tool's export is (a process of its own).
        for (int run = 0; run < kRuns; ++run)
            exports.add(timedExport(book, format, file));
        for (int run = 0; run < kRuns; ++run)
            imports.add(timedImport(target, file, format, count));
        const double exported = exports.value();
        const double imported = imports.value();
        if (count != rows.size()) {
            std::fprintf(stderr, "imported %zu entries of %zu\n", count, rows.size());
            return 1;
        }
        std::printf("%-11s %10.3f %10lld %9.2f %-3s %10.3f %9.2f %s\n",
                    format == ContactFormat::VCard ? "vCard" : "CSV", exported, static_cast<long long>(file.size()),
                    exported / scan, exported / scan <= kExportOfScan ? "met" : "NOT", imported, imported / insert,
                    verdict(imported / insert, kImportOfInsert));
    }

    // Every card with what a phone adds: each is kept in the book as well.
    QByteArray plain;
    (void)timedExport(book, ContactFormat::VCard, plain);
    QByteArray phone;
    phone.reserve(plain.size() * 2);
    int card = 0;
    for (const QByteArray &line : plain.split('\n')) {
        if (line.startsWith("END:VCARD")) {
            phone += "TEL;TYPE=cell:+1 555 " + QByteArray::number(card % 10000) + "\r\nEMAIL:p"
                     + QByteArray::number(card) + "@example.com\r\nNOTE:met at the fair\r\n";
            ++card;
        }
        if (!line.isEmpty())
            phone += line + '\n';
    }
    Median imports;
    std::size_t count = 0;
    for (int run = 0; run < kRuns; ++run)
        imports.add(timedImport(target, phone, ContactFormat::VCard, count));
    const double imported = imports.value();
    if (count != rows.size()) {
        std::fprintf(stderr, "imported %zu entries of %zu\n", count, rows.size());
        return 1;
    }
    std::printf("%-11s %10s %10lld %13s %10.3f %9.2f %s\n", "phone vCard", "", static_cast<long long>(phone.size()), "",
                imported, imported / insert, verdict(imported / insert, kPhoneImportOfInsert));
    return 0;
}
