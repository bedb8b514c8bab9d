// A server that stops answering (its process stopped with SIGSTOP, as a hung machine or a
// stalled disk does) freezes nothing: a store fails once the deadline has passed, keeping what
// was typed, the long-wait watcher hears of the wait, and once the server runs again the next
// step connects again and stores.
#include "base/failure.h"
#include "records/long_wait.h"
#include "records/postgres/pg_book_writer.h"
#include "records/postgres/pg_recordset.h"
#include "tests/records/postgres/pg_test_helpers.h"
#include "tests/support/pg_server.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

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

    rs->Edit();
    rs->setPendingText(0, QStringLiteral("Anne"));
    const std::vector<int> backends = db.programBackends();
    // The one process is the recordset's connection. With an empty list nothing would be stopped,
    // and the store would simply succeed.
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
    // The time is only printed; what the test checks is the deadline named in the message.
    std::printf("the store failed after %lld ms on a 2 s deadline\n", static_cast<long long>(timer.elapsed()));
    // The wait is also reported as ended when the call leaves by an exception; otherwise a watcher
    // would go on showing it.
    EXPECT_EQ(watcher.begun, 1);
    EXPECT_EQ(watcher.ended, 1);
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::Editing);
    EXPECT_EQ(firstName(*rs), QStringLiteral("Anne"));

    stopped.resume();
    // The text is not set again: this store sends what the failed one kept.
    rs->storePending();
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::None);
    EXPECT_EQ(db.rows()[0][0], QStringLiteral("Anne"));
    rs->MoveNext();
    EXPECT_EQ(firstName(*rs), QStringLiteral("Bob"));
    // The two counts are compared with each other and not with 1, since connecting again may
    // itself be a long wait and add a pair.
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
            // Either the move or the reading of the name may be the call that waits on the server,
            // so both stand inside the try.
            rs->MoveFirst();
            (void)firstName(*rs);
            ADD_FAILURE() << "read from a stopped server";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(QStringLiteral("the server did not answer for 1 second")))
                << failure.message().toStdString();
        }
    }
    // The processes run again since the block above ended. The move goes on from Ann, the first
    // entry, and so lands on Bob.
    rs->MoveNext();
    EXPECT_EQ(firstName(*rs), QStringLiteral("Bob"));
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
