// A storm of notices: another client commits 100,000 changes one by one while this copy sits in
// its event loop and the user steps through the book. The copy reads every notice as it comes
// but looks at the book only in batches, at most once per PgStorage::kNoticeBatch and at the
// user's moves, and once the storm is over it shows the last change.
#include "records/postgres/pg_recordset.h"
#include "tests/records/postgres/pg_test_helpers.h"
#include "tests/support/pg_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr int kChanges = 100'000;

TEST(NoticeStorm, TheBookIsLookedAtInBatchesAndTheLastChangeShows)
{
    TestDatabase db;
    db.makeBook({entry("Ann", "", "", "Oslo"), entry("Bob"), entry("Cy")});
    auto rs = PgRecordset::open(db.uri());
    int looks = 0; // each look that found changes tells the bound boxes
    rs->setCurrentChanged([&looks] { ++looks; });

    std::atomic<bool> done = false;
    std::thread storm([&] {
        // One statement alone, so the block may commit each change on its own.
        db.exec(QStringLiteral(R"(DO $$ BEGIN
              FOR i IN 1..%1 LOOP
                UPDATE "Addresses" SET "City" = 'Storm' || i WHERE "ID" = 1;
                COMMIT;
              END LOOP;
            END $$)")
                    .arg(kChanges));
        done = true;
    });

    // The user steps through the book a few times a second; each step is answered.
    QElapsedTimer elapsed;
    elapsed.start();
    int moves = 0;
    int looksBetweenMoves = 0;
    while (!done && moves < 1000) {
        QEventLoop wait; // the event loop runs, and the notices come in, between the steps
        QTimer::singleShot(300, &wait, &QEventLoop::quit);
        const int looksBefore = looks;
        wait.exec();
        looksBetweenMoves += looks - looksBefore;
        rs->EOF_() != 0 ? rs->MoveFirst() : rs->MoveNext();
        ++moves;
    }
    storm.join();
    const qint64 stormMs = elapsed.elapsed();
    ASSERT_TRUE(done) << "the storm did not end";
    // The moves, and one look per batch at most besides: far fewer than one look per notice,
    // which is what kept the window from answering.
    EXPECT_LE(looks, 2 + moves + stormMs / PgStorage::kNoticeBatch.count())
        << moves << " moves in " << stormMs << " ms";
    EXPECT_GT(looksBetweenMoves, 0) << "the notices were never looked at between the moves";

    QEventLoop wait; // the storm's last batch, should one be left
    QTimer::singleShot(3 * PgStorage::kNoticeBatch, &wait, &QEventLoop::quit);
    wait.exec();
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields(QStringLiteral("City")), QStringLiteral("Storm%1").arg(kChanges));
}

} // namespace
