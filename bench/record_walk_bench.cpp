// How browsing a big book compares with reading it straight through SQLite.
//
// For 100,000 and 1,000,000 entries: the time the record source takes to open, against one plain
// scan of the keys through the view (target: at most 1.0); and the time of two walks from the
// first entry past the last, each as a ratio against its baseline of the same run (target: walk
// at most 1.2x the scan, open and walk together at most 1.6x). The search's walk reads one field
// of each entry (City) into a QString, against one plain scan of that field through the same
// view, in its order; the walk of Print All reads all five, against one plain scan of the five.
// Each is the median of a few runs, as the machines are noisy. The peak resident memory of the
// whole run is printed at the end.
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

constexpr int kRuns = 5;
constexpr std::size_t kCity = 3;
constexpr double kOpenOfKeys = 1.0;
constexpr double kWalkOfScan = 1.2;
constexpr double kOpenAndWalkOfScan = 1.6;

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

const char *verdict(double ratio, double target)
{
    return ratio <= target ? "met" : "NOT met";
}

// The baseline of opening: the keys of the view, in its order, as the cursor holds them.
double keyScan(const QString &path, std::size_t &count)
{
    const auto start = Clock::now();
    SqliteDb db = openRaw(path);
    Statement select(db.get(), R"(SELECT ID FROM "Addresses Query")");
    std::vector<std::int64_t> keys;
    while (select.step())
        keys.push_back(sqlite3_column_int64(select.get(), 0));
    count = keys.size();
    return secondsSince(start);
}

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
    std::printf("%-10s %-7s %8s %8s %8s %8s %10s %9s %16s %13s\n", "entries", "reads", "keys s", "scan s", "open s",
                "walk s", "open/keys", "walk/scan", "(open+walk)/scan", "keys/scan");
    std::printf("%-10s %-7s %8s %8s %8s %8s %10.1f %9.1f %16.1f\n", "target", "", "", "", "", "", kOpenOfKeys,
                kWalkOfScan, kOpenAndWalkOfScan);
    const std::array<std::pair<const char *, Walked>, 2> walks{{{"City", {kCity}}, {"all 5", {0, 1, 2, 3, 4}}}};
    for (int entries : {100'000, 1'000'000}) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("book%1.mdb").arg(entries));
        makeGeneratedBook(path, entries, [](int i) { return QStringLiteral("City%1").arg(i % 977); });
        for (const auto &[label, fields] : walks) {
            std::vector<double> keys;
            std::vector<double> scans;
            std::vector<double> opens;
            std::vector<double> walkTimes;
            for (int run = 0; run < kRuns; ++run) {
                qsizetype scanSum = 0;
                qsizetype walkSum = 0;
                std::size_t keyCount = 0;
                keys.push_back(keyScan(path, keyCount));
                scans.push_back(plainScan(path, fields, scanSum));
                const WalkTimes walk = recordSourceWalk(path, fields, walkSum);
                opens.push_back(walk.open);
                walkTimes.push_back(walk.walk);
                if (scanSum != walkSum || keyCount != static_cast<std::size_t>(entries)) {
                    std::fprintf(stderr, "the walk read other values than the scan\n");
                    return 1;
                }
            }
            const double key = median(keys);
            const double scan = median(scans);
            const double open = median(opens);
            const double walk = median(walkTimes);
            std::printf("%-10d %-7s %8.3f %8.3f %8.3f %8.3f %6.2f %-3s %6.2f %-3s %12.2f %-7s %9.2f\n", entries, label,
                        key, scan, open, walk, open / key, open / key <= kOpenOfKeys ? "met" : "NOT", walk / scan,
                        walk / scan <= kWalkOfScan ? "met" : "NOT", (open + walk) / scan,
                        verdict((open + walk) / scan, kOpenAndWalkOfScan), key / scan);
        }
    }
    // Opening reads every key, so (open + walk)/scan is at least keys/scan (times open/keys) more
    // than walk/scan: with a walk at its target, the open's share must stay within the rest.
    std::printf("keys/scan: what reading every key alone adds to (open+walk)/scan, at open/keys 1.0\n");
    std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(peakResidentKiB()) / 1024.0);
    return 0;
}
