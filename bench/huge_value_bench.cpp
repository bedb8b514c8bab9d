// How much memory the window takes for a book holding one 200 MB value.
//
// Two runs per kind of book (an SQLite file; with the tests' server, a book on a private
// PostgreSQL server), each in a process of its own so that each peak is its own: the real main
// window on a book of 2,000 entries, browsed from the first entry past the last with every entry
// shown in the boxes, then searched by City (the counting pass, the results question answered
// No); once with every City short (the baseline), once with the City of one entry in the middle
// 200 MB long. Printed: each run's peak resident memory, the huge run's peak against the value's
// size and against the baseline, and the count of each search, which must not change.
//
// Then addressbook-tool itself, a process of its own on the SQLite books: export as CSV and as
// vCard into a file, and copy into a new book; each run's peak against the value's size and
// against the same command on the book without the huge value.
#include "app/main_window.h"
#include "bench/bench_book.h"
#ifdef HUGE_VALUE_ON_SERVER
#include "tests/support/pg_server.h"
#endif

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 2000;
constexpr int kCities = 100; // each City is held by kEntries / kCities entries
constexpr std::size_t kHugeBytes = std::size_t{200} << 20;
const QString kKeyword = QStringLiteral("springfield7");

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Writes the book in a child, so that making the huge value counts in no run's peak.
bool makeBook(const QString &path, bool huge)
{
    const pid_t child = fork();
    if (child == 0) {
        makeGeneratedBook(path, kEntries, [](int i) { return QStringLiteral("Springfield%1").arg(i % kCities); });
        if (huge) {
            SqliteDb db = openRaw(path);
            const std::string value(kHugeBytes, 'x');
            Statement update(db.get(), "UPDATE Addresses SET City = ?1 WHERE ID = ?2");
            sqlite3_bind_text(update.get(), 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
            update.bindInt(2, kEntries / 2);
            update.step();
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Run {
    double peak = 0;
    int matches = -1;
    bool ok = false;
};

// Browses and searches the book in a child; the child's peak and count come back through a pipe.
Run measure(const QString &path, const QString &runtimeDir)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        int argc = 1;
        char name[] = "huge_value_bench";
        char *argv[] = {name, nullptr};
        useOffscreenPlatform(runtimeDir);
        QApplication app(argc, argv);
        Run run;
        try {
            AnswerNo messages;
            MainWindow form(messages);
            form.setProgramEnder([] {});
            form.navigator->setDatabaseName(path);
            form.showModeless();
            QCoreApplication::processEvents();
            Recordset &rs = form.navigator->recordset();
            int shown = 0;
            for (rs.moveFirst(); !rs.atEnd() && shown <= kEntries; rs.moveNext(), ++shown)
                QCoreApplication::processEvents(); // the boxes show the entry
            form.searchButton->setEnabled(true);
            form.criterionList->setCurrentIndex(3); // City
            form.keywordBox->setText(kKeyword);
            form.run([&form] { form.onSearchClicked(); });
            QCoreApplication::processEvents();
            run.matches = messages.lastPrompt.section(u' ', 2, 2).toInt();
            run.ok = shown == kEntries;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
        run.peak = peakMiB();
        const bool written = write(fds[1], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    Run run;
    const bool read = ::read(fds[0], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read)
        run.ok = false;
    return run;
}

// Prints the two runs on the books `plain` and `huge` of one kind; false when one failed.
bool report(const char *kind, const QString &plain, const QString &huge, const QString &runtimeDir)
{
    const Run plainRun = measure(plain, runtimeDir);
    const Run hugeRun = measure(huge, runtimeDir);
    // The huge City is not the keyword's, so both searches count the same entries.
    const int expected = kEntries / kCities;
    if (!plainRun.ok || !hugeRun.ok || plainRun.matches != expected || hugeRun.matches != expected) {
        std::fprintf(stderr, "%s: a run failed: matches %d and %d, expected %d\n", kind, plainRun.matches,
                     hugeRun.matches, expected);
        return false;
    }
    const double valueMiB = static_cast<double>(kHugeBytes) / (1 << 20);
    std::printf("%-8s %-12s %10s %10.1f %12s %15s %9d\n", kind, "baseline", "-", plainRun.peak, "-", "-",
                plainRun.matches);
    std::printf("%-8s %-12s %10.0f %10.1f %12.2f %15.2f %9d\n", kind, "huge value", valueMiB, hugeRun.peak,
                hugeRun.peak / valueMiB, hugeRun.peak / plainRun.peak, hugeRun.matches);
    return true;
}

// Runs addressbook-tool with `arguments`; its peak resident memory in MiB, or -1 when it failed.
double toolPeak(const std::vector<std::string> &arguments)
{
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char *> argv;
        std::string tool = ADDRESSBOOK_TOOL;
        argv.push_back(tool.data());
        std::vector<std::string> copies = arguments;
        for (std::string &argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The tool's commands on the two SQLite books; false when one failed.
bool reportTool(const QString &folder, const QString &plain, const QString &huge)
{
    struct Command {
        const char *name;
        std::vector<std::string> arguments; // the book comes after them
        const char *target;                 // the file or book written, in the folder
    };
    const Command commands[] = {
        {"export CSV", {"export", "--format", "csv"}, "out.csv"},
        {"export vCard", {"export", "--format", "vcard"}, "out.vcf"},
        {"copy", {"copy"}, "copy.mdb"},
    };
    const double valueMiB = static_cast<double>(kHugeBytes) / (1 << 20);
    for (const Command &command : commands) {
        double peaks[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            const QString target = QDir(folder).filePath(QString::fromLatin1(command.target));
            QFile::remove(target);
            std::vector<std::string> arguments = command.arguments;
            arguments.push_back((i == 0 ? plain : huge).toStdString());
            arguments.push_back(target.toStdString());
            peaks[i] = toolPeak(arguments);
            QFile::remove(target);
        }
        if (peaks[0] < 0 || peaks[1] < 0) {
            std::fprintf(stderr, "tool %s failed\n", command.name);
            return false;
        }
        std::printf("%-8s %-12s %10.0f %10.1f %12.2f %15.2f %9s\n", "tool", command.name, valueMiB, peaks[1],
                    peaks[1] / valueMiB, peaks[1] / peaks[0], "-");
    }
    return true;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString plainPath = dir.filePath(QStringLiteral("plain.mdb"));
    const QString hugePath = dir.filePath(QStringLiteral("huge.mdb"));
    if (!makeBook(plainPath, false) || !makeBook(hugePath, true)) {
        std::fprintf(stderr, "the books could not be made\n");
        return 1;
    }
    std::printf("%-8s %-12s %10s %10s %12s %15s %9s\n", "kind", "book", "value MiB", "peak MiB", "peak/value",
                "peak/baseline", "matches");
    if (!report("sqlite", plainPath, hugePath, dir.path()))
        return 1;
    if (!reportTool(dir.path(), plainPath, hugePath))
        return 1;
#ifdef HUGE_VALUE_ON_SERVER
    try {
        const TestDatabase plain;
        const TestDatabase huge;
        for (const TestDatabase *db : {&plain, &huge}) {
            db->makeBook({});
            db->exec(QStringLiteral(
                         R"(INSERT INTO "Addresses" ("FirstName", "LastName", "Address", "City", "StateOrProvince")
                            SELECT 'First' || i, 'Lastname' || i, i || ' Long Street Name', 'Springfield' || (i % %1),
                                   'ST ' || i FROM generate_series(0, %2) i)")
                         .arg(kCities)
                         .arg(kEntries - 1));
        }
        huge.exec(QStringLiteral(R"(UPDATE "Addresses" SET "City" = repeat('x', %1) WHERE "ID" = %2)")
                      .arg(kHugeBytes)
                      .arg(kEntries / 2));
        if (!report("server", plain.uri(), huge.uri(), dir.path()))
            return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
#endif
    return 0;
}
