// How the counting pass of a search compares with SQLite counting the same matches itself.
//
// For 100,000 and 1,000,000 entries, of which a keyword matches 1,000 by City, four figures per
// book, all in the same run:
//   - binary: SQLite's own cost of reading the column and comparing its bytes, through its C API
//     on the same file: SELECT count(*) FROM "Addresses Query" WHERE City = ? (the keyword as
//     stored, so that it counts the same entries on the books where that is possible);
//   - nocase: the engine's own floor for a comparison without regard to case, its built-in
//     collation called per value: SELECT count(*) ... WHERE City = ? COLLATE NOCASE (the ratio
//     search/nocase; NOCASE folds ASCII letters only, so it is a bound, not the search's rule);
//   - sqlite: SQLite's own count of the same matches, the figure a user gets from its shell:
//     SELECT count(*) FROM "Addresses Query" WHERE upper(City) = upper(?);
//   - scan: one scan of City through the view in plain SQLite, each value decoded into a QString,
//     upper-cased and compared in C++, as the search compared before it read the stored bytes;
//   - search: a click on Search in the real main window (the status panel and the bound boxes
//     real, the results question answered No at once, so the click is the counting pass).
// The books: all ASCII; a tenth of the cities with an accent (searched with an ASCII keyword and
// with an accented one); a tenth with a sharp s, whose upper case is two letters; and a tenth
// with a letter beyond the two-byte range, which the search decodes and upper-cases whole. Each
// figure is the median of a few runs, as the machines are noisy; the ratios are what to read,
// search/binary against its target of 1.0.
#include "app/main_window.h"
#include "bench/bench_book.h"
#include "records/entry_fields.h"
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_recordset.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kMatches = 1000;
constexpr int kRuns = 7;
constexpr double kTargetOfBinary = 1.0;

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The time of SQLite's own count `sql` of the entries whose City compares with ?1 = `text`;
// `matches` is what it counted.
double timedCount(sqlite3 *db, const char *sql, const QString &text, int &matches)
{
    const auto start = Clock::now();
    Statement count(db, sql);
    count.bindText(1, text);
    count.step();
    matches = sqlite3_column_int(count.get(), 0);
    return secondsSince(start);
}

// The engine reading the column and comparing bytes: no upper-casing at all.
double binaryCount(sqlite3 *db, const QString &stored, int &matches)
{
    return timedCount(db, R"(SELECT count(*) FROM "Addresses Query" WHERE City = ?1)", stored, matches);
}

// The engine's own floor for a comparison without regard to case: its built-in NOCASE collation
// (ASCII letters only, so not the search's rule), called per value as the search's collation is.
double nocaseCount(sqlite3 *db, const QString &keyword, int &matches)
{
    return timedCount(db, R"(SELECT count(*) FROM "Addresses Query" WHERE City = ?1 COLLATE NOCASE)", keyword, matches);
}

// SQLite's own count, on a connection opened beforehand as a shell user's would be.
double sqliteCount(sqlite3 *db, const QString &keyword, int &matches)
{
    return timedCount(db, R"(SELECT count(*) FROM "Addresses Query" WHERE upper(City) = upper(?1))", keyword, matches);
}

// The baseline of the C++ comparison: every City through the view, upper-cased as a QString.
double plainScan(const QString &path, const QString &keyword, int &matches)
{
    const auto start = Clock::now();
    SqliteDb db = openRaw(path);
    Statement select(db.get(), R"(SELECT City FROM "Addresses Query")");
    const QString upperKeyword = keyword.toUpper();
    matches = 0;
    while (select.step()) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 0));
        if (!text)
            continue;
        const QString city = QString::fromUtf8(text, sqlite3_column_bytes(select.get(), 0));
        if (city.toUpper() == upperKeyword)
            ++matches;
    }
    return secondsSince(start);
}

// One click on Search; `matches` is the count the results question names.
double countingPass(MainWindow &form, AnswerNo &messages, int &matches)
{
    const auto start = Clock::now();
    form.run([&form] { form.onSearchClicked(); });
    const double seconds = secondsSince(start);
    matches = messages.lastPrompt.section(u' ', 2, 2).toInt();
    return seconds;
}

struct Book {
    const char *name;
    std::function<QString(int i, int cities)> cityOf;
    QString keyword;
    QString stored; // the keyword's city as the book holds it, for the binary count
};

// Returns false when a count disagrees with the expected one.
bool measure(const Book &book, int entries, const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("%1-%2.mdb").arg(QLatin1String(book.name)).arg(entries));
    // Cities repeat so that each one, the keyword's among them, is held by kMatches entries.
    const int cities = entries / kMatches;
    if (!QFile::exists(path))
        makeGeneratedBook(path, entries, [&book, cities](int i) { return book.cityOf(i, cities); });

    AnswerNo messages;
    MainWindow form(messages);
    form.setProgramEnder([] {});
    form.navigator->setDatabaseName(path);
    form.showModeless();
    QCoreApplication::processEvents();
    form.searchButton->setEnabled(true);
    form.criterionList->setCurrentIndex(3); // City
    form.keywordBox->setText(book.keyword);
    SqliteDb shell = openRaw(path);

    std::vector<double> binaryTimes;
    std::vector<double> nocaseTimes;
    std::vector<double> sqliteTimes;
    std::vector<double> scanTimes;
    std::vector<double> searchTimes;
    for (int run = 0; run < kRuns; ++run) {
        int binaryMatches = 0;
        int nocaseMatches = 0;
        int sqliteMatches = 0;
        int scanMatches = 0;
        int searchMatches = 0;
        binaryTimes.push_back(binaryCount(shell.get(), book.stored, binaryMatches));
        nocaseTimes.push_back(nocaseCount(shell.get(), book.keyword, nocaseMatches));
        sqliteTimes.push_back(sqliteCount(shell.get(), book.keyword, sqliteMatches));
        scanTimes.push_back(plainScan(path, book.keyword, scanMatches));
        searchTimes.push_back(countingPass(form, messages, searchMatches));
        QCoreApplication::processEvents(); // the panel and the boxes catch up, as between clicks
        if (binaryMatches == 0 || nocaseMatches == 0 || sqliteMatches != kMatches || scanMatches != kMatches
            || searchMatches != kMatches) {
            std::fprintf(stderr, "%s, %d entries: matches binary %d, sqlite %d, scan %d, search %d, expected %d\n",
                         book.name, entries, binaryMatches, sqliteMatches, scanMatches, searchMatches, kMatches);
            return false;
        }
    }
    const double binary = median(binaryTimes);
    const double nocase = median(nocaseTimes);
    const double sqlite = median(sqliteTimes);
    const double scan = median(scanTimes);
    const double search = median(searchTimes);
    const double ofBinary = search / binary;
    std::printf("%-16s %-16s %8d %9.3f %9.3f %9.3f %9.3f %13.2f %13.2f %13.2f %11.2f  %s\n", book.name,
                book.keyword.toUtf8().constData(), entries, binary, sqlite, scan, search, ofBinary, search / nocase,
                search / sqlite, search / scan, ofBinary <= kTargetOfBinary ? "met" : "NOT met");
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir dir;
    useOffscreenPlatform(dir.path());
    QApplication app(argc, argv);

    // Numbers of one width, so that no value differs from the keyword by its length alone.
    const auto number = [](int i, int cities) { return QStringLiteral("%1").arg(i % cities, 4, 10, QLatin1Char('0')); };
    const auto plain = [number](int i, int cities) { return QStringLiteral("Springfield") + number(i, cities); };
    // Every tenth entry holds an accent after a prefix it shares with the keyword, so that the
    // comparison reaches it. SQLite's upper() leaves non-ASCII letters as they are, so its count
    // still counts the keyword's entries.
    const auto accented = [number](int i, int cities) {
        return (i % 10 == 0 ? QStringLiteral("Spr\u00edngfield") : QStringLiteral("Springfield")) + number(i, cities);
    };
    // The same with a letter whose upper case is two letters.
    const auto sharpS = [number](int i, int cities) {
        return (i % 10 == 0 ? QStringLiteral("Spring\u00dffield") : QStringLiteral("Springfield")) + number(i, cities);
    };
    // A letter beyond the two-byte range of UTF-8 (Vietnamese), compared as a decoded QString.
    const auto beyond = [number](int i, int cities) {
        return (i % 10 == 0 ? QStringLiteral("Spr\u1ecbngfield") : QStringLiteral("Springfield")) + number(i, cities);
    };
    const Book books[] = {
        {"ascii", plain, QStringLiteral("springfield0007"), QStringLiteral("Springfield0007")},
        {"tenth-accented", accented, QStringLiteral("springfield0007"), QStringLiteral("Springfield0007")},
        {"tenth-accented", accented, QStringLiteral("spr\u00edngfield0010"), QStringLiteral("Spr\u00edngfield0010")},
        {"tenth-sharp-s", sharpS, QStringLiteral("springfield0007"), QStringLiteral("Springfield0007")},
        {"tenth-beyond", beyond, QStringLiteral("springfield0007"), QStringLiteral("Springfield0007")},
    };

    std::printf("%-16s %-16s %8s %9s %9s %9s %9s %13s %13s %13s %11s  target search/binary <= %.1f\n", "book",
                "keyword", "entries", "binary s", "sqlite s", "scan s", "search s", "search/binary", "search/nocase",
                "search/sqlite", "search/scan", kTargetOfBinary);
    // Optionally one book and one size (search_count_bench ascii 100000), as for a profile.
    const QString onlyBook = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int onlyEntries = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    for (const Book &book : books) {
        for (int entries : {100'000, 1'000'000}) {
            if ((!onlyBook.isEmpty() && onlyBook != QLatin1String(book.name))
                || (onlyEntries != 0 && onlyEntries != entries))
                continue;
            if (!measure(book, entries, dir.path()))
                return 1;
        }
    }
    return 0;
}
