// An import into a missing name, killed without warning at random moments while it makes the new
// book and fills it: the name then holds no file, or a whole book with none or all of the entries.
// Each kill lands once the import has used a random share of the processor time a whole import
// uses, so the kills spread over its work alike on an idle and on a busy machine, and a trial
// lasts one import at most; the shares come from a seed printed at the start
// (NEW_BOOK_KILL_SEED=N repeats a run). The folder is in memory, so neither do the disk's syncs
// set the test's length (a kill leaves what the import wrote to the system all the same).
#include "tests/support/book_fixture.h"
#include "tests/support/child_processor_limit.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace {

constexpr int kEntries = 20000;
#ifdef ADDRESSBOOK_SANITIZED_TESTS
// Under the sanitizers a child takes about eight times as long to start and to import, so the
// 200 kills would take most of a test's time limit; the normal build makes all of them.
constexpr int kKills = 50;
#else
constexpr int kKills = 200;
#endif

QByteArray manyContacts()
{
    QByteArray csv = "FirstName,LastName,Address,City\n";
    for (int i = 0; i < kEntries; ++i)
        csv += "Someone " + QByteArray::number(i) + ",Else,1 Long Road,Town\n";
    return csv;
}

void startImport(QProcess &child, const QString &book, const QString &contacts)
{
    limitProcessorTime(child, 10);
    child.start(QStringLiteral(ADDRESSBOOK_TOOL), {QStringLiteral("import"), book, contacts});
}

unsigned runSeed()
{
    bool given = false;
    const unsigned seed = qgetenv("NEW_BOOK_KILL_SEED").toUInt(&given);
    return given ? seed : std::random_device{}();
}

using Microseconds = std::chrono::microseconds;

Microseconds microseconds(const timeval &time)
{
    return std::chrono::seconds(time.tv_sec) + Microseconds(time.tv_usec);
}

// The processor time used by the children of this process that have ended and been waited for.
Microseconds endedChildrenProcessorTime()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
}

// The processor time process `pid` has used so far; nothing when the system no longer tells.
std::optional<Microseconds> processorTimeOf(qint64 pid)
{
    clockid_t clock{};
    timespec used{};
    if (clock_getcpuclockid(static_cast<pid_t>(pid), &clock) != 0 || clock_gettime(clock, &used) != 0)
        return std::nullopt;
    return std::chrono::duration_cast<Microseconds>(std::chrono::seconds(used.tv_sec)
                                                    + std::chrono::nanoseconds(used.tv_nsec));
}

// Waits until `child` has used `share` of processor time or has ended. Every poll sleeps, so a
// child that stops using the processor without ending (it cannot, short of a fault) is killed
// after some ten seconds instead of holding up the test.
void awaitProcessorTime(QProcess &child, Microseconds share)
{
    constexpr int kMostPolls = 50000;
    const qint64 pid = child.processId();
    for (int poll = 0; poll < kMostPolls; ++poll) {
        const std::optional<Microseconds> used = processorTimeOf(pid);
        if (!used || *used >= share || child.waitForFinished(0))
            return;
        std::this_thread::sleep_for(Microseconds(200));
    }
}

TEST(NewBookKill, AKilledImportLeavesNoBookOrAWholeOne)
{
    const unsigned seed = runSeed();
    std::printf("seed %u (NEW_BOOK_KILL_SEED=%u repeats this run)\n", seed, seed);
    std::fflush(stdout);
    const TempDir dir(TempDir::Place::InMemory);
    const QString contacts = dir.write(QStringLiteral("many.csv"), manyContacts());
    const QString book = dir.path(QStringLiteral("new.mdb"));

    // The processor time of a whole import, so that the kills land all over it: the middle one of
    // three, as the first may pay for what the system has yet to cache.
    std::vector<Microseconds> wholeImports;
    for (int run = 0; run < 3; ++run) {
        const Microseconds before = endedChildrenProcessorTime();
        QProcess whole;
        startImport(whole, book, contacts);
        ASSERT_TRUE(whole.waitForFinished(60000));
        ASSERT_EQ(whole.exitCode(), 0) << whole.readAllStandardError().toStdString();
        wholeImports.push_back(endedChildrenProcessorTime() - before);
        ASSERT_EQ(readBook(book).size(), std::size_t{kEntries});
        ASSERT_TRUE(QFile::remove(book));
    }
    std::sort(wholeImports.begin(), wholeImports.end());
    const Microseconds wholeImport = std::max(wholeImports[1], Microseconds(1));

    std::mt19937 random(seed);
    std::uniform_int_distribution<Microseconds::rep> shares(0, wholeImport.count() * 5 / 4);
    int noFile = 0;
    int emptyBook = 0;
    int fullBook = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const Microseconds share(shares(random));
        SCOPED_TRACE(::testing::Message()
                     << "seed " << seed << ", kill " << kill << " after " << share.count() << " us of processor time");
        QProcess child;
        startImport(child, book, contacts);
        ASSERT_TRUE(child.waitForStarted());
        awaitProcessorTime(child, share);
        child.kill();
        child.waitForFinished();
        if (!QFile::exists(book)) {
            ++noFile;
            continue;
        }
        ASSERT_GT(QFile(book).size(), 0);
        std::size_t entries = 0;
        ASSERT_NO_THROW(entries = readBook(book).size());
        ASSERT_TRUE(entries == 0 || entries == std::size_t{kEntries}) << entries;
        ++(entries == 0 ? emptyBook : fullBook);
        ASSERT_TRUE(QFile::remove(book));
        QFile::remove(book + QStringLiteral("-journal"));
    }
    std::printf("%d kills over %lld us of processor time: %d left no file, %d an empty book, %d the whole import\n",
                kKills, static_cast<long long>(wholeImport.count()), noFile, emptyBook, fullBook);
}

} // namespace
