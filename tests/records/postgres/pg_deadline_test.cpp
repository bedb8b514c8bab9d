// A server that stops answering (its process stopped with SIGSTOP, as a hung machine or a
// stalled disk does) freezes nothing: a store fails once the deadline has passed, keeping what
// was typed, the long-wait watcher hears of the wait, and once the server runs again the next
// step connects again and stores.
#include "base/failure.h"
#include "records/long_wait.h"
#include "records/postgres/pg_book_writer.h"
#include "records/postgres/pg_connection.h"
#include "records/postgres/pg_recordset.h"
#include "tests/records/postgres/pg_test_helpers.h"
#include "tests/support/pg_server.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>

namespace {

// The server processes behind the program's connections, stopped for as long as this lives.
class StoppedBackends {
public:
    // SIGSTOP can be neither caught nor ignored, and it leaves the process's sockets open, so the
    // client meets silence and not a closed connection. The signal reaches only processes on this
    // machine, so the server must run here.
    explicit StoppedBackends(std::vector<int> pids)
        : pids_(std::move(pids))
    {
        for (const int pid : pids_)
            ::kill(pid, SIGSTOP);
    }
    // Resuming here lets the processes go on even when a test leaves early. In the tests the
    // object is declared after the TestDatabase, so it is destroyed first and the server answers
    // again before the database goes.
    ~StoppedBackends() { resume(); }
    StoppedBackends(const StoppedBackends &) = delete;
    StoppedBackends &operator=(const StoppedBackends &) = delete;
    void resume()
    {
        for (const int pid : pids_)
            ::kill(pid, SIGCONT);
        // With the list emptied, the destructor after an explicit resume() signals nothing, and so
        // cannot hit a process that has since been given one of these numbers.
        pids_.clear();
    }

private:
    std::vector<int> pids_;
};

class CountingWatcher : public LongWaitWatcher {
public:
    // The watcher is one pointer for the whole program. The destructor sets it to null and does
    // not bring back an earlier watcher, so only one of these may live at a time.
    CountingWatcher() { setLongWaitWatcher(this); }
    ~CountingWatcher() override { setLongWaitWatcher(nullptr); }
    CountingWatcher(const CountingWatcher &) = delete;
    CountingWatcher &operator=(const CountingWatcher &) = delete;
    void longWaitBegins() override { ++begun; }
    void longWaitEnds() override { ++ended; }
    int begun = 0;
    int ended = 0;
};

TEST(PgDeadline, AStoreOnAStoppedServerFailsAtTheDeadlineKeepsTheTextAndGoesThroughOnceItRuns)
{
    TestDatabase db;
    db.makeBook({entry("Ann"), entry("Bob")});
    CountingWatcher watcher;
    auto rs = PgRecordset::open(db.uri(QString(), QStringLiteral("connect_timeout=2")));
    EXPECT_EQ(firstName(*rs), QStringLiteral("Ann"));
    EXPECT_EQ(watcher.begun, 0); // quick calls keep the watcher quiet

    rs->edit();
    rs->setPendingText(0, QStringLiteral("Anne"));
    const std::vector<int> backends = db.programBackends();
    ASSERT_EQ(backends.size(), 1u);
    StoppedBackends stopped(backends);
    QElapsedTimer timer;
    timer.start();
    try {
        rs->storePending();
        ADD_FAILURE() << "stored on a stopped server";
    } catch (const Failure &failure) {
        const std::string message = failure.message().toStdString();
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("The entry could not be stored"))) << message;
        EXPECT_TRUE(failure.message().contains(QStringLiteral("the server did not answer for 2 seconds"))) << message;
        EXPECT_TRUE(failure.message().contains(QStringLiteral("The next step connects again."))) << message;
    }
    std::printf("the store failed after %lld ms on a 2 s deadline\n", static_cast<long long>(timer.elapsed()));
    EXPECT_EQ(watcher.begun, 1);
    EXPECT_EQ(watcher.ended, 1);
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::Editing);
    EXPECT_EQ(firstName(*rs), QStringLiteral("Anne"));

    stopped.resume();
    rs->storePending();
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::None);
    EXPECT_EQ(db.rows()[0][0], QStringLiteral("Anne"));
    rs->moveNext();
    EXPECT_EQ(firstName(*rs), QStringLiteral("Bob"));
    EXPECT_EQ(watcher.begun, watcher.ended);
}

TEST(PgDeadline, AReadOnAStoppedServerFailsAtTheDeadlineAndTheNextMoveReadsAgain)
{
    TestDatabase db;
    db.makeBook({entry("Ann"), entry("Bob")});
    auto rs = PgRecordset::open(db.uri(QString(), QStringLiteral("connect_timeout=1")));
    {
        const StoppedBackends stopped(db.programBackends());
        try {
            rs->moveFirst();
            (void)firstName(*rs);
            ADD_FAILURE() << "read from a stopped server";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(QStringLiteral("the server did not answer for 1 second")))
                << failure.message().toStdString();
        }
    }
    rs->moveNext();
    EXPECT_EQ(firstName(*rs), QStringLiteral("Bob"));
}

// Another session holds a lock the program's write waits for: it changed Ann in a transaction
// it keeps open, which holds her row against a store and the table against an import.
class PgDeadlineOnALock : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.makeBook({entry("Ann"), entry("Bob")});
        for (PgConn *conn : {&holder, &watcher}) {
            conn->reset(PQconnectdb(db.uri(QString(), QStringLiteral("application_name=other")).toUtf8().constData()));
            ASSERT_EQ(PQstatus(conn->get()), CONNECTION_OK) << pgError(conn->get()).toStdString();
        }
    }
    void holdAnn() const
    {
        pgExec(holder.get(), "BEGIN");
        pgExec(holder.get(), R"(UPDATE "Addresses" SET "City" = 'Held' WHERE "FirstName" = 'Ann')");
    }
    void letGo() const { pgExec(holder.get(), "ROLLBACK"); }

    // `write` fails at the deadline in the program's own words, the failure's and never libpq's
    // of a connection it closed.
    static void expectDeadline(const std::function<void()> &write, const char *what)
    {
        try {
            write();
            ADD_FAILURE() << what << " went past another session's lock";
        } catch (const Failure &failure) {
            const std::string message = failure.message().toStdString();
            EXPECT_TRUE(failure.message().contains(QStringLiteral("the server did not answer for 1 second")))
                << what << ": " << message;
            for (const char *libpqText : {"no connection to the server", "server closed the connection"})
                EXPECT_FALSE(failure.message().contains(QLatin1String(libpqText))) << what << ": " << message;
        }
    }

    // The server stops waiting for the lock in a moment, once the deadline cancelled the
    // program's statement; the record source's lock timeout would end the wait only four
    // seconds after the deadline, and an import has none.
    void expectServerStopsWaiting() const
    {
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < 40 && programWaitsForALock(); ++round)
            QThread::msleep(50);
        std::printf("the server waited %lld ms after the deadline\n", static_cast<long long>(timer.elapsed()));
        EXPECT_FALSE(programWaitsForALock()) << "the server still waits for the lock";
    }

    bool programWaitsForALock() const
    {
        const PgResult result = pgExec(watcher.get(), "SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                      "current_database() AND application_name = 'addressbook' "
                                                      "AND state = 'active' AND wait_event_type = 'Lock'");
        return QByteArray(PQgetvalue(result.get(), 0, 0)) != "0";
    }

    TestDatabase db;
    PgConn holder;
    PgConn watcher;
};

TEST_F(PgDeadlineOnALock, AStoreIsCancelledOnTheServerAndTheNextTrySaysTheSame)
{
    auto rs = PgRecordset::open(db.uri(QString(), QStringLiteral("connect_timeout=1")));
    rs->edit();
    rs->setPendingText(0, QStringLiteral("Anne"));
    holdAnn();
    for (const char *store : {"the store", "the store tried again"}) {
        SCOPED_TRACE(store);
        ASSERT_NO_FATAL_FAILURE(expectDeadline([&] { rs->storePending(); }, store));
        EXPECT_EQ(rs->editMode(), Recordset::EditMode::Editing);
        ASSERT_NO_FATAL_FAILURE(expectServerStopsWaiting());
    }
    letGo();
    ASSERT_NO_THROW(rs->storePending());
    EXPECT_EQ(db.rows()[0], entry("Anne"));
}

TEST_F(PgDeadlineOnALock, AnImportIsCancelledOnTheServerAndTheNextTrySaysTheSame)
{
    auto writer = PgBookWriter::open(db.uri(QString(), QStringLiteral("connect_timeout=1")));
    holdAnn();
    // Filling an empty book locks the table first, so the other session's change holds it up.
    const auto import = [&] { writer->append({entry("Cy")}, BookWriter::Into::EmptyBook); };
    ASSERT_NO_FATAL_FAILURE(expectDeadline(import, "the import"));
    ASSERT_NO_FATAL_FAILURE(expectServerStopsWaiting());
    letGo();
    // The connection the deadline ended is not made again: the next import says why it is gone.
    ASSERT_NO_FATAL_FAILURE(expectDeadline(import, "the import tried again"));
    EXPECT_EQ(db.rows().size(), 2u);
}

TEST(PgDeadline, AnImportOnAStoppedServerStoresNothingAndSaysSo)
{
    TestDatabase db;
    db.makeBook({entry("Ann")});
    // The writer connects before the stop, so its process is among those stopped and the failure
    // comes from append(), not from open().
    auto writer = PgBookWriter::open(db.uri(QString(), QStringLiteral("connect_timeout=1")));
    {
        const StoppedBackends stopped(db.programBackends());
        try {
            writer->append({entry("Bob"), entry("Cy")}, BookWriter::Into::AnyBook);
            ADD_FAILURE() << "appended on a stopped server";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(QStringLiteral("the server did not answer for 1 second")))
                << failure.message().toStdString();
            EXPECT_TRUE(failure.message().endsWith(QStringLiteral("Nothing was stored.")))
                << failure.message().toStdString();
        }
    }
    // Only Ann is left, counted after the stopped process was allowed to run on.
    EXPECT_EQ(db.rows().size(), 1u);
}

} // namespace
