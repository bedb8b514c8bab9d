// A store that has returned is in the book: a copy of this test binary adds and edits entries
// in a loop, reporting each store once it has returned, and is killed without warning. The book
// must then be whole, and hold every entry whose store was reported. Where each kill lands
// comes from a seed printed at the start (STORE_CRASH_SEED=N repeats a run); every run kills
// once in each tenth of the same range, so it does the same number of stores whatever the seed.
// The book is in memory: a kill leaves what the writer wrote to the system either way, and the
// disk's syncs, which a busy machine makes many times slower, would set the test's length.
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_recordset.h"
#include "tests/support/book_fixture.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const char *const kBookVariable = "ADDRESSBOOK_CRASH_BOOK";

// Run only as the child of the test below (disabled tests do not run on their own).
TEST(StoreCrash, DISABLED_WriterUntilKilled)
{
    const QString book = qEnvironmentVariable(kBookVariable);
    ASSERT_FALSE(book.isEmpty());
    auto rs = SqliteRecordset::open(book);
    for (int n = 0;; ++n) {
        rs->addNew();
        rs->setPendingText(0, QStringLiteral("entry %1").arg(n));
        rs->setPendingText(3, QString(200, QChar(u'x'))); // enough bytes to span pages now and then
        rs->storePending();
        // Edit the first entry too, so kills also land inside updates.
        rs->moveFirst();
        rs->edit();
        rs->setPendingText(1, QStringLiteral("edited %1").arg(n));
        rs->storePending();
        std::printf("STORED %d\n", n);
        std::fflush(stdout);
    }
}

unsigned runSeed()
{
    bool given = false;
    const unsigned seed = qgetenv("STORE_CRASH_SEED").toUInt(&given);
    return given ? seed : std::random_device{}();
}

// How many stores each round lets the writer report before the kill: one count from each tenth
// of 5 to 200, in an order of the seed's.
std::vector<int> storesBeforeEachKill(unsigned seed)
{
    constexpr int kRounds = 10;
    constexpr int kFewest = 5;
    constexpr int kMost = 200;
    std::mt19937 random(seed);
    std::vector<int> counts;
    for (int tenth = 0; tenth < kRounds; ++tenth) {
        const int low = kFewest + (kMost - kFewest) * tenth / kRounds;
        const int high = kFewest + (kMost - kFewest) * (tenth + 1) / kRounds;
        counts.push_back(std::uniform_int_distribution<int>(low, high)(random));
    }
    std::shuffle(counts.begin(), counts.end(), random);
    return counts;
}

TEST(StoreCrash, EveryReportedStoreSurvivesAKill)
{
    const unsigned seed = runSeed();
    std::printf("seed %u (STORE_CRASH_SEED=%u repeats this run)\n", seed, seed);
    std::fflush(stdout);
    const TempDir dir(TempDir::Place::InMemory);
    const QString book = dir.path(QStringLiteral("Addresses.mdb"));
    makeBook(book, {row("first", "")});

    const std::vector<int> counts = storesBeforeEachKill(seed);
    for (std::size_t round = 0; round < counts.size(); ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", round " << round);
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kBookVariable), book);
        writer.setProcessEnvironment(env);
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=StoreCrash.DISABLED_WriterUntilKilled"),
                      QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(writer.waitForStarted());

        // Let it store a while, then kill it mid-stride.
        int lastReported = -1;
        QByteArray pending;
        const int wanted = counts[round];
        while (lastReported < wanted && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(10000);
            pending += writer.readAllStandardOutput();
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                if (line.startsWith("STORED "))
                    lastReported = line.mid(7).toInt();
            }
        }
        writer.kill(); // SIGKILL: no clean-up of any kind
        writer.waitForFinished();
        ASSERT_GE(lastReported, wanted) << writer.readAllStandardError().toStdString();

        // The next open rolls back a half-written store; the book is then whole.
        SqliteRecordset::open(book)->close();
        {
            sqlite3 *raw = nullptr;
            ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(book).constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
                      SQLITE_OK);
            SqliteDb db(raw);
            Statement check(db.get(), "PRAGMA integrity_check");
            ASSERT_TRUE(check.step());
            EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0)), "ok");
        }

        const std::vector<Row> rows = readBook(book);
        QSet<QString> names;
        for (const Row &r : rows)
            names.insert(r[0].value_or(QString()));
        for (int n = 0; n <= lastReported; ++n)
            ASSERT_TRUE(names.contains(QStringLiteral("entry %1").arg(n))) << n;
        // The first entry holds the last reported edit, or the one being stored when it died.
        ASSERT_FALSE(rows.empty());
        const QString edited = rows.front()[1].value_or(QString());
        EXPECT_TRUE(edited == QStringLiteral("edited %1").arg(lastReported)
                    || edited == QStringLiteral("edited %1").arg(lastReported + 1))
            << edited.toStdString();

        // Later rounds append again; start each from a clean slate of entries.
        sqlOn(book, "DELETE FROM Addresses WHERE ID > 1");
    }
}

} // namespace
