// The write transaction guard and the checked binds, on a real file with a second connection
// standing in for another copy of the program.
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_transaction.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Checks a write transaction guard and the throwing binds against a real SQLite file. The fixture
// opens two connections to one path: tests write through `db` inside a scope, then look through
// `other`, which sees only committed rows and gets the write lock only once `db` has let go. The
// busy timeout is zero wherever a lock is expected to be refused, so the refusal comes at once.
// The bind test stands apart, with a database of its own.
SqliteDb connect(const QString &path)
{
    sqlite3 *raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Wrapped before `rc` is looked at: sqlite3_open_v2 can hand back a handle even when it fails,
    // and that one needs closing too.
    SqliteDb db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open the test file");
    return db;
}

std::int64_t rowCount(sqlite3 *db)
{
    Statement count(db, "SELECT count(*) FROM t");
    count.step();
    return sqlite3_column_int64(count.get(), 0);
}

// True when `other` gets the write lock without waiting: nobody else holds it.
bool writeLockIsFree(sqlite3 *other)
{
    sqlite3_busy_timeout(other, 0);
    // IMMEDIATE asks for the write lock now; a plain BEGIN would succeed and put the conflict off
    // until the first write.
    const bool free = sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The probe must give back the lock it just took, or it would itself block the next write
    // through the other connection.
    if (free)
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    return free;
}

class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.path(QStringLiteral("t.db"));
        db = connect(path);
        execute(db.get(), "CREATE TABLE t (x TEXT)", {});
        other = connect(path);
    }

    void insertRow()
    {
        Statement insert(db.get(), "INSERT INTO t VALUES ('a')");
        insert.step();
    }

    // Members are destroyed in reverse order, so both connections go before the folder that holds
    // their file.
    TempDir dir;
    QString path;
    SqliteDb db;
    SqliteDb other;
};

TEST_F(TransactionTest, CommitKeepsTheRowsAndLetsGoOfTheLock)
{
    {
        Transaction transaction(db.get(), QStringLiteral("test"));
        insertRow();
        EXPECT_FALSE(writeLockIsFree(other.get()));
        transaction.commit();
    }
    EXPECT_EQ(rowCount(other.get()), 1);
    EXPECT_TRUE(writeLockIsFree(other.get()));
}

TEST_F(TransactionTest, AnyExceptionRollsBackAndLetsGoOfTheLock)
{
    // Not only a Failure: any exception leaving the scope must end the transaction.
    const std::function<void()> throwers[] = {
        [] { throw Failure(QStringLiteral("refused")); },
        [] { throw std::runtime_error("something else"); },
        [] { throw std::bad_alloc(); },
    };
    for (std::size_t i = 0; i < std::size(throwers); ++i) {
        SCOPED_TRACE(i);
        try {
            Transaction transaction(db.get(), QStringLiteral("test"));
            insertRow();
            throwers[i]();
            // Not reached, since each thrower throws; if one returned, the row would be committed
            // and the count below would be 1, not 0.
            transaction.commit();
        } catch (...) {
        }
        EXPECT_TRUE(sqlite3_get_autocommit(db.get()));
        EXPECT_EQ(rowCount(other.get()), 0);
        EXPECT_TRUE(writeLockIsFree(other.get()));
    }
}

TEST_F(TransactionTest, ARefusedCommitThrowsAndTheScopeStillRollsBack)
{
    // A reader in the middle of a scan keeps a rollback-journal commit from finishing.
    execute(other.get(), "INSERT INTO t VALUES ('seen'), ('twice')", {});
    Statement scan(other.get(), "SELECT x FROM t");
    // Two rows, one step: the scan is left unfinished and keeps its shared lock, which the commit
    // below cannot get past.
    ASSERT_TRUE(scan.step());
    sqlite3_busy_timeout(db.get(), 0);
    try {
        Transaction transaction(db.get(), QStringLiteral("The test row could not be stored"));
        insertRow();
        // EXPECT_THROW swallows the exception, so the scope is left normally with the transaction
        // still open, and ending it falls to the guard's destructor.
        EXPECT_THROW(transaction.commit(), Failure);
    } catch (...) {
        ADD_FAILURE() << "the guard itself threw";
    }
    // Ends the read before the checks; the 2 rows expected are those `other` stored, without the
    // one from insertRow().
    scan.reset();
    EXPECT_TRUE(sqlite3_get_autocommit(db.get()));
    EXPECT_EQ(rowCount(other.get()), 2);
    EXPECT_TRUE(writeLockIsFree(other.get()));
}

TEST_F(TransactionTest, BeginThrowsWhenAnotherConnectionHoldsTheLock)
{
    execute(other.get(), "BEGIN IMMEDIATE", {});
    sqlite3_busy_timeout(db.get(), 0);
    try {
        Transaction transaction(db.get(), QStringLiteral("The entry could not be stored"));
        ADD_FAILURE() << "began";
    } catch (const SqliteFailure &failure) {
        EXPECT_TRUE(failure.isBusy());
        EXPECT_TRUE(failure.message().startsWith(QLatin1String("The entry could not be stored: ")));
    }
    execute(other.get(), "ROLLBACK", {});
}

TEST(CheckedBind, EveryKindOfBindThrowsWhenSQLiteRefusesTheValue)
{
    TempDir dir;
    SqliteDb db = connect(dir.path(QStringLiteral("t.db")));
    // 50 characters fit in 100 bytes as UTF-8 or UTF-16, 200 fit in neither. The statement has the
    // single parameter 1, so indexes 0, 2 and 3 are out of range.
    sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, 100);
    Statement select(db.get(), "SELECT ?1");
    EXPECT_NO_THROW(select.bindText(1, QString(50, u'x')));
    const struct {
        const char *name;
        std::function<void()> bind;
        int code;
    } cases[] = {
        {"text over the length limit", [&] { select.bindText(1, QString(200, u'x')); }, SQLITE_TOOBIG},
        {"text at no such parameter", [&] { select.bindText(2, QStringLiteral("a")); }, SQLITE_RANGE},
        {"Null at no such parameter", [&] { select.bindNull(0); }, SQLITE_RANGE},
        {"number at no such parameter", [&] { select.bindInt(3, 7); }, SQLITE_RANGE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.bind();
            ADD_FAILURE() << "bound";
        } catch (const SqliteFailure &failure) {
            EXPECT_EQ(failure.code(), c.code);
            EXPECT_FALSE(failure.message().isEmpty());
        }
    }
}

} // namespace
