// How a book of 1,000,000 entries on a local PostgreSQL server compares with reading it
// straight through libpq.
//
// On a private server of its own (the tests' one, started in a temporary folder): the time the
// record source takes to open (the key set); a walk from the first entry past the last reading
// City into a QString, against one plain scan of City through the view in its order; and a click
// on Search in the real main window (the counting pass, 1,000 matches), against the same scan
// upper-casing and comparing each City in C++. Ratios against the baselines of the same run,
// medians of a few runs. The click on Search is also set against the server's own count of the
// matches, SELECT count(*) ... WHERE upper("City") = upper($1), the figure a user gets from psql
// (target: at most 1.0), and against the same count with lower(), the server's floor; beside it
// the record source's counting pass alone (the click moves to the last and the first entry
// first) and the server's count of the very bytes, with no letter case at all. And the tool's
// export of the book as vCards and as CSV against one plain scan of the five fields through the
// view, each read into a QString (target: at most 1.3). The peak resident memory is taken after
// the click's runs, before the baselines and the exports hold a whole result.
#include "app/main_window.h"
#include "bench/bench_book.h"
#include "records/postgres/pg_connection.h"
#include "records/postgres/pg_recordset.h"
#include "records/search_case.h"
#include "tests/support/pg_server.h"
#include "tool/book_transfer.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kEntries = 1'000'000;
constexpr int kMatches = 1000;
constexpr int kRuns = 3;
const QString kKeyword = QStringLiteral("springfield7");
constexpr double kSearchOfCount = 1.0;
constexpr double kExportOfScan = 1.3;

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

const char *verdict(double ratio, double target)
{
    return ratio <= target ? "met" : "NOT met";
}

// The baseline of an export: the five fields of every entry through the view, each into a QString.
double plainScanOfFive(const QString &uri, qsizetype &checksum)
{
    const auto start = Clock::now();
    PgConn conn = connectToBook(uri);
    PgResult result = pgExec(
        conn.get(), R"(SELECT "FirstName", "LastName", "Address", "City", "StateOrProvince" FROM "Addresses Query")");
    const int rows = PQntuples(result.get());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 5; ++c)
            checksum += QString::fromUtf8(PQgetvalue(result.get(), r, c), PQgetlength(result.get(), r, c)).size();
    }
    return secondsSince(start);
}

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

// The median time of the server's own count `sql`, its $1 bound to `value`, on a connection made
// beforehand as a psql user's would be; `counted` is what every run counted, or -1 when runs differ.
double timedServerCount(const QString &uri, const char *sql, const QByteArray &value, int &counted)
{
    PgConn conn = connectToBook(uri);
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        PgResult result = pgExec(conn.get(), sql, {value});
        times.push_back(secondsSince(start));
        const int count = QByteArray(PQgetvalue(result.get(), 0, 0)).toInt();
        counted = run == 0 || count == counted ? count : -1;
    }
    return median(times);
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

        std::vector<double> opens;
        std::vector<double> walks;
        qsizetype walkSum = 0;
        for (int run = 0; run < kRuns; ++run) {
            walkSum = 0;
            auto start = Clock::now();
            auto rs = PgRecordset::open(uri);
            opens.push_back(secondsSince(start));
            start = Clock::now();
            std::size_t steps = 0;
            for (rs->moveFirst(); !rs->atEnd() && steps <= kEntries; rs->moveNext(), ++steps)
                walkSum += rs->fieldValue(city).value_or(QString()).size();
            walks.push_back(secondsSince(start));
        }
        const double open = median(opens);
        const double walk = median(walks);

        AnswerNo messages;
        MainWindow form(messages);
        form.setProgramEnder([] {});
        form.navigator->setDatabaseName(uri);
        form.showModeless();
        QCoreApplication::processEvents();
        form.searchButton->setEnabled(true);
        form.criterionList->setCurrentIndex(3); // City
        form.keywordBox->setText(kKeyword);
        std::vector<double> searches;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = Clock::now();
            form.run([&form] { form.onSearchClicked(); });
            searches.push_back(secondsSince(start));
            QCoreApplication::processEvents();
            if (messages.lastPrompt.section(u' ', 2, 2).toInt() != kMatches) {
                std::fprintf(stderr, "the search found: %s\n", messages.lastPrompt.toUtf8().constData());
                return 1;
            }
        }
        const double search = median(searches);
        const long peakKiB = peakResidentKiB();
        // The record source's counting pass alone, from the first entry: the click above moves to
        // the last and the first entry before it.
        std::vector<double> passes;
        {
            auto rs = PgRecordset::open(uri);
            const SearchKeyword keyword(kKeyword);
            for (int run = 0; run < kRuns; ++run) {
                rs->moveFirst();
                int matches = 0;
                const auto start = Clock::now();
                rs->passMatches(*fieldIndexOf(city), keyword, [&matches] { ++matches; });
                passes.push_back(secondsSince(start));
                if (matches != kMatches) {
                    std::fprintf(stderr, "the counting pass found %d\n", matches);
                    return 1;
                }
            }
        }
        const double pass = median(passes);

        // The server's own count, as a user would write it in psql.
        int counted = 0;
        const double serverCount = timedServerCount(
            uri, R"(SELECT count(*) FROM "Addresses" WHERE upper("City") = upper($1))", kKeyword.toUtf8(), counted);
        if (counted != kMatches) {
            std::fprintf(stderr, "the server counted other matches\n");
            return 1;
        }
        // The server's floor for a comparison without regard to case: lower() in place of upper(),
        // which folds the same letters at the same cost per row.
        const double lowerCount = timedServerCount(
            uri, R"(SELECT count(*) FROM "Addresses" WHERE lower("City") = lower($1))", kKeyword.toUtf8(), counted);
        // Below any comparison without regard to case: the server's count of the same bytes.
        const double equalCount = timedServerCount(uri, R"(SELECT count(*) FROM "Addresses" WHERE "City" = $1)",
                                                   QStringLiteral("Springfield7").toUtf8(), counted);
        if (counted != kMatches) {
            std::fprintf(stderr, "the server counted other equal values\n");
            return 1;
        }

        std::vector<double> scans;
        std::vector<double> scanSearches;
        const QString upperKeyword = kKeyword.toUpper();
        for (int run = 0; run < kRuns; ++run) {
            qsizetype scanSum = 0;
            scans.push_back(plainScan(uri, [&scanSum](const QString &value) { scanSum += value.size(); }));
            int matches = 0;
            scanSearches.push_back(
                plainScan(uri, [&](const QString &value) { matches += value.toUpper() == upperKeyword ? 1 : 0; }));
            if (scanSum != walkSum || matches != kMatches) {
                std::fprintf(stderr, "the record source read other values than the scan\n");
                return 1;
            }
        }
        const double scan = median(scans);
        const double scanSearch = median(scanSearches);
        std::printf("%-10s %8s %8s %8s %9s %8s %10s %11s %12s %12s\n", "entries", "open s", "scan s", "walk s",
                    "search s", "count s", "walk/scan", "search/scan", "search/lower", "search/count");
        std::printf("%-10d %8.3f %8.3f %8.3f %9.3f %8.3f %10.2f %11.2f %12.2f %8.2f %s (target %.1f)\n", kEntries, open,
                    scan, walk, search, serverCount, walk / scan, search / scanSearch, search / lowerCount,
                    search / serverCount, verdict(search / serverCount, kSearchOfCount), kSearchOfCount);
        std::printf(
            "search parts: counting pass alone %.3f s, pass/count %.2f; the server's count of equal bytes %.3f s, "
            "search/equal %.2f\n",
            pass, pass / serverCount, equalCount, search / equalCount);

        // The tool's export, one scan of the book in stretches, against the plain scan of the five.
        std::vector<double> scansOfFive;
        std::vector<double> vcards;
        std::vector<double> csvs;
        for (int run = 0; run < kRuns; ++run) {
            qsizetype checksum = 0;
            scansOfFive.push_back(plainScanOfFive(uri, checksum));
            for (const ContactFormat format : {ContactFormat::VCard, ContactFormat::Csv}) {
                qsizetype bytes = 0;
                const auto start = Clock::now();
                exportBook(uri, format, [&bytes](const QByteArray &piece) { bytes += piece.size(); });
                (format == ContactFormat::VCard ? vcards : csvs).push_back(secondsSince(start));
                if (bytes == 0) {
                    std::fprintf(stderr, "the export wrote nothing\n");
                    return 1;
                }
            }
        }
        const double scanOfFive = median(scansOfFive);
        std::printf("export: plain scan of five %.3f s; vCard %.3f s, %.2f %s; CSV %.3f s, %.2f %s (target %.1f)\n",
                    scanOfFive, median(vcards), median(vcards) / scanOfFive,
                    verdict(median(vcards) / scanOfFive, kExportOfScan), median(csvs), median(csvs) / scanOfFive,
                    verdict(median(csvs) / scanOfFive, kExportOfScan), kExportOfScan);
        std::printf("peak resident memory of the record source's runs: %.1f MiB\n",
                    static_cast<double>(peakKiB) / 1024.0);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
