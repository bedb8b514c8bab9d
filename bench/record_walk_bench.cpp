// How browsing a big book compares with reading it straight through SQLite.
//
// For 100,000 and 1,000,000 entries: the time the record source takes to open, and the time
// of a walk from the first entry past the last, reading one field of each into a QString, as
// a ratio against the baseline of the same run: one plain scan of that field through the same
// view, in its order. Each is the best of a few runs, as the machines are noisy. The peak
// resident memory of the whole run is printed at the end.
#include "bench/bench_book.h"
#include "records/entry_fields.h"
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_recordset.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kRuns = 3;

// The baseline: one scan of the field through the view, each City read into a QString.
double plainScan(const QString &path, qsizetype &checksum)
{
    const auto start = Clock::now();
    SqliteDb db = openRaw(path);
    Statement select(db.get(), R"(SELECT City FROM "Addresses Query")");
    while (select.step()) {
        const QString city = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 0)),
                                               sqlite3_column_bytes(select.get(), 0));
        checksum += city.size();
    }
    return secondsSince(start);
}

struct WalkTimes {
    double open;
    double walk;
};

WalkTimes recordSourceWalk(const QString &path, qsizetype &checksum)
{
    const auto start = Clock::now();
    auto rs = SqliteRecordset::open(path);
    const double open = secondsSince(start);
    const QString city = QStringLiteral("City");
    const auto walkStart = Clock::now();
    rs->MoveFirst();
    while (!rs->EOF_()) {
        checksum += rs->Fields(city).value_or(QString()).size();
        rs->MoveNext();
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
    std::printf("%-10s %9s %9s %9s %10s %16s\n", "entries", "scan s", "open s", "walk s", "walk/scan",
                "(open+walk)/scan");
    for (int entries : {100'000, 1'000'000}) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("book%1.mdb").arg(entries));
        makeGeneratedBook(path, entries, [](int i) { return QStringLiteral("City%1").arg(i % 977); });
        double scan = 1e9;
        WalkTimes best{1e9, 1e9};
        for (int run = 0; run < kRuns; ++run) {
            qsizetype scanSum = 0;
            qsizetype walkSum = 0;
            scan = std::min(scan, plainScan(path, scanSum));
            const WalkTimes walk = recordSourceWalk(path, walkSum);
            best = {std::min(best.open, walk.open), std::min(best.walk, walk.walk)};
            if (scanSum != walkSum) {
                std::fprintf(stderr, "the walk read other values than the scan\n");
                return 1;
            }
        }
        std::printf("%-10d %9.3f %9.3f %9.3f %10.2f %16.2f\n", entries, scan, best.open, best.walk, best.walk / scan,
                    (best.open + best.walk) / scan);
    }
    std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(peakResidentKiB()) / 1024.0);
    return 0;
}
