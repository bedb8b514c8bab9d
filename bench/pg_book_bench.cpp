// How a book of 1,000,000 entries on a local PostgreSQL server compares with reading it
// straight through libpq.
//
// On a private server of its own (the tests' one, started in a temporary folder): the time the
// record source takes to open (the key set); a walk from the first entry past the last reading
// City into a QString, against one plain scan of City through the view in its order; and a click
// on Search in the real main window (the counting pass, 1,000 matches), against the same scan
// upper-casing and comparing each City in C++. Ratios against the baselines of the same run, best
// of a few runs. The click on Search is also set against the server's own count of the matches,
// SELECT count(*) ... WHERE upper("City") = upper($1), the figure a user gets from psql; the
// peak resident memory is taken after the record source's runs, before the
// baselines hold a whole result.
#include "app/main_window.h"
#include "bench/bench_book.h"
#include "records/postgres/pg_connection.h"
#include "records/postgres/pg_recordset.h"
#include "tests/support/pg_server.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kEntries = 1'000'000;
constexpr int kMatches = 1000;
constexpr int kRuns = 3;
const QString kKeyword = QStringLiteral("springfield7");

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The baseline: every City through the view, read into a QString and handed to `each`.
template <typename Each>
double plainScan(const QString &uri, Each each)
{
    const auto start = Clock::now();
    PgConn conn = connectToBook(uri);
    PgResult result = pgExec(conn.get(), R"(SELECT "City" FROM "Addresses Query")");
    const int rows = PQntuples(result.get());
    for (int r = 0; r < rows; ++r)
        each(QString::fromUtf8(PQgetvalue(result.get(), r, 0), PQgetlength(result.get(), r, 0)));
    return secondsSince(start);
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir dir;
    useOffscreenPlatform(dir.path());
    QApplication app(argc, argv);
    try {
        TestDatabase db;
        db.makeBook({});
        // Cities repeat so that each one, the keyword's among them, is held by kMatches entries.
        db.exec(
            QStringLiteral(R"(INSERT INTO "Addresses" ("FirstName", "LastName", "Address", "City", "StateOrProvince")
              SELECT 'First' || i, 'Last' || i, i || ' Main Street', 'Springfield' || (i % %1), 'ST ' || (i % 90000)
              FROM generate_series(1, %2) i)")
                .arg(kEntries / kMatches)
                .arg(kEntries));
        db.exec(QStringLiteral(R"(VACUUM ANALYZE "Addresses")"));
        const QString uri = db.uri();
        const QString city = QStringLiteral("City");

        double open = 1e9;
        double walk = 1e9;
        qsizetype walkSum = 0;
        for (int run = 0; run < kRuns; ++run) {
            walkSum = 0;
            auto start = Clock::now();
            auto rs = PgRecordset::open(uri);
            open = std::min(open, secondsSince(start));
            start = Clock::now();
            std::size_t steps = 0;
            for (rs->moveFirst(); !rs->atEnd() && steps <= kEntries; rs->moveNext(), ++steps)
                walkSum += rs->fieldValue(city).value_or(QString()).size();
            walk = std::min(walk, secondsSince(start));
        }

        AnswerNo messages;
        MainWindow form(messages);
        form.setProgramEnder([] {});
        form.navigator->setDatabaseName(uri);
        form.showModeless();
        QCoreApplication::processEvents();
        form.searchButton->setEnabled(true);
        form.criterionList->setCurrentIndex(3); // City
        form.keywordBox->setText(kKeyword);
        double search = 1e9;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = Clock::now();
            form.run([&form] { form.onSearchClicked(); });
            search = std::min(search, secondsSince(start));
            QCoreApplication::processEvents();
            if (messages.lastPrompt.section(u' ', 2, 2).toInt() != kMatches) {
                std::fprintf(stderr, "the search found: %s\n", messages.lastPrompt.toUtf8().constData());
                return 1;
            }
        }
        const long peakKiB = peakResidentKiB();

        // The server's own count, as a user would write it in psql, on a connection made beforehand.
        double serverCount = 1e9;
        {
            PgConn conn = connectToBook(uri);
            for (int run = 0; run < kRuns; ++run) {
                const auto start = Clock::now();
                PgResult result =
                    pgExec(conn.get(), R"(SELECT count(*) FROM "Addresses" WHERE upper("City") = upper($1))",
                           {kKeyword.toUtf8()});
                serverCount = std::min(serverCount, secondsSince(start));
                if (QByteArray(PQgetvalue(result.get(), 0, 0)).toInt() != kMatches) {
                    std::fprintf(stderr, "the server counted other matches\n");
                    return 1;
                }
            }
        }

        double scan = 1e9;
        double scanSearch = 1e9;
        const QString upperKeyword = kKeyword.toUpper();
        for (int run = 0; run < kRuns; ++run) {
            qsizetype scanSum = 0;
            scan = std::min(scan, plainScan(uri, [&scanSum](const QString &value) { scanSum += value.size(); }));
            int matches = 0;
            scanSearch = std::min(scanSearch, plainScan(uri, [&](const QString &value) {
                                      matches += value.toUpper() == upperKeyword ? 1 : 0;
                                  }));
            if (scanSum != walkSum || matches != kMatches) {
                std::fprintf(stderr, "the record source read other values than the scan\n");
                return 1;
            }
        }
        std::printf("%-10s %8s %8s %8s %9s %8s %10s %11s %12s\n", "entries", "open s", "scan s", "walk s", "search s",
                    "count s", "walk/scan", "search/scan", "search/count");
        std::printf("%-10d %8.3f %8.3f %8.3f %9.3f %8.3f %10.2f %11.2f %12.2f\n", kEntries, open, scan, walk, search,
                    serverCount, walk / scan, search / scanSearch, search / serverCount);
        std::printf("peak resident memory of the record source's runs: %.1f MiB\n",
                    static_cast<double>(peakKiB) / 1024.0);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
