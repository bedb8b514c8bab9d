// How browsing a big book compares with reading it straight through SQLite.
//
// For 100,000 and 1,000,000 entries: the time the record source takes to open, and the time of
// two walks from the first entry past the last, each as a ratio against its baseline of the
// same run. The search's walk reads one field of each entry (City) into a QString, against one
// plain scan of that field through the same view, in its order; the walk of Print All and the
// tool's export reads all five, against one plain scan of the five. Each is the best of a few
// runs, as the machines are noisy. The peak resident memory of the whole run is printed at the
// end.
#include "bench/bench_book.h"
#include "records/entry_fields.h"
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_recordset.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr std::size_t kCity = 3;

// The fields a walk reads, as indexes into kEntryFields.
using Walked = std::vector<std::size_t>;

// The baseline: one scan of the walked fields through the view, each value read into a QString.
double plainScan(const QString &path, const Walked &fields, qsizetype &checksum)
{
    std::string columns;
    for (const std::size_t f : fields)
        columns += std::string(columns.empty() ? "" : ", ") + kEntryFields[f].dataField;
    const auto start = Clock::now();
    SqliteDb db = openRaw(path);
    Statement select(db.get(), ("SELECT " + columns + R"( FROM "Addresses Query")").c_str());
    const int count = static_cast<int>(fields.size());
    while (select.step()) {
        for (int c = 0; c < count; ++c) {
            const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select.get(), c)),
                                                   sqlite3_column_bytes(select.get(), c));
            checksum += text.size();
        }
    }
    return secondsSince(start);
}

struct WalkTimes {
    double open;
    double walk;
};

WalkTimes recordSourceWalk(const QString &path, const Walked &fields, qsizetype &checksum)
{
    std::array<QString, kFieldCount> names;
    for (std::size_t f = 0; f < kFieldCount; ++f)
        names[f] = QLatin1String(kEntryFields[f].dataField);
    const auto start = Clock::now();
    auto rs = SqliteRecordset::open(path);
    const double open = secondsSince(start);
    const auto walkStart = Clock::now();
    rs->moveFirst();
    while (!rs->atEnd()) {
        for (const std::size_t f : fields)
            checksum += rs->fieldValue(names[f]).value_or(QString()).size();
        rs->moveNext();
    }
    return {open, secondsSince(walkStart)};
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    std::printf("%-10s %-7s %9s %9s %9s %10s %16s\n", "entries", "reads", "scan s", "open s", "walk s", "walk/scan",
                "(open+walk)/scan");
    const std::array<std::pair<const char *, Walked>, 2> walks{{{"City", {kCity}}, {"all 5", {0, 1, 2, 3, 4}}}};
    for (int entries : {100'000, 1'000'000}) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("book%1.mdb").arg(entries));
        makeGeneratedBook(path, entries, [](int i) { return QStringLiteral("City%1").arg(i % 977); });
        for (const auto &[label, fields] : walks) {
            double scan = 1e9;
            WalkTimes best{1e9, 1e9};
            for (int run = 0; run < kRuns; ++run) {
                qsizetype scanSum = 0;
                qsizetype walkSum = 0;
                scan = std::min(scan, plainScan(path, fields, scanSum));
                const WalkTimes walk = recordSourceWalk(path, fields, walkSum);
                best = {std::min(best.open, walk.open), std::min(best.walk, walk.walk)};
                if (scanSum != walkSum) {
                    std::fprintf(stderr, "the walk read other values than the scan\n");
                    return 1;
                }
            }
            std::printf("%-10d %-7s %9.3f %9.3f %9.3f %10.2f %16.2f\n", entries, label, scan, best.open, best.walk,
                        best.walk / scan, (best.open + best.walk) / scan);
        }
    }
    std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(peakResidentKiB()) / 1024.0);
    return 0;
}
