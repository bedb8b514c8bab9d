// The server transaction guard, with a second connection standing in for another copy of the
// program: whatever ends a store early, its transaction is rolled back and its locks let go.
#include "base/failure.h"
#include "records/postgres/pg_transaction.h"
#include "tests/records/postgres/pg_test_helpers.h"
#include "tests/support/pg_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

class PgTransactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.makeBook({entry("Ann")});
        conn = connectToBook(db.uri());
        other = connectToBook(db.uri());
        ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << pgError(conn.get()).toStdString();
        ASSERT_EQ(PQstatus(other.get()), CONNECTION_OK) << pgError(other.get()).toStdString();
    }

    // What a store does first: takes the entry's row lock by changing it.
    void changeAnn() const { pgExec(conn.get(), R"(UPDATE "Addresses" SET "FirstName" = 'Changed')"); }

    // True when the other connection changes the entry without waiting for a lock.
    bool otherWritesAtOnce() const
    {
        try {
            pgExec(other.get(), R"(UPDATE "Addresses" SET "LastName" = 'Other' WHERE "ID" IN
                                     (SELECT "ID" FROM "Addresses" FOR UPDATE NOWAIT))");
            return true;
        } catch (const Failure &failure) {
            ADD_FAILURE() << failure.message().toStdString();
            return false;
        }
    }

    TestDatabase db;
    PgConn conn;
    PgConn other;
};

TEST_F(PgTransactionTest, CommitKeepsTheChangeAndLetsGoOfTheLocks)
{
    {
        PgTransaction transaction(conn.get());
        changeAnn();
        transaction.commit();
    }
    EXPECT_EQ(PQtransactionStatus(conn.get()), PQTRANS_IDLE);
    EXPECT_TRUE(otherWritesAtOnce());
    EXPECT_EQ(db.rows(), std::vector<EntryValues>{entry("Changed", "Other")});
}

TEST_F(PgTransactionTest, AnyExceptionRollsBackAndAnotherConnectionWritesAtOnce)
{
    // Not only a Failure: any exception leaving a store must end its transaction.
    const struct {
        const char *name;
        std::function<void()> thrower;
    } cases[] = {
        {"a Failure", [] { throw Failure(QStringLiteral("refused")); }},
        {"a runtime_error", [] { throw std::runtime_error("something else"); }},
        {"bad_alloc", [] { throw std::bad_alloc(); }},
        {"a statement the server refused", [this] { pgExec(conn.get(), "SELECT no_such_column"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            PgTransaction transaction(conn.get());
            changeAnn();
            c.thrower();
            transaction.commit();
            ADD_FAILURE() << "committed";
        } catch (...) {
        }
        EXPECT_EQ(PQtransactionStatus(conn.get()), PQTRANS_IDLE);
        EXPECT_TRUE(otherWritesAtOnce());
        EXPECT_EQ(db.rows(), std::vector<EntryValues>{entry("Ann", "Other")});
        EXPECT_NO_THROW(pgExec(conn.get(), "SELECT 1")) << "the connection still refuses statements";
    }
}

TEST_F(PgTransactionTest, ACommitAfterAFailedStatementThrowsAndKeepsNothing)
{
    try {
        PgTransaction transaction(conn.get());
        changeAnn();
        try {
            pgExec(conn.get(), "SELECT no_such_column");
        } catch (const Failure &) {
            // a caller that goes on after a refused statement
        }
        EXPECT_THROW(transaction.commit(), Failure);
    } catch (...) {
        ADD_FAILURE() << "the guard itself threw";
    }
    EXPECT_EQ(PQtransactionStatus(conn.get()), PQTRANS_IDLE);
    EXPECT_TRUE(otherWritesAtOnce());
    EXPECT_EQ(db.rows(), std::vector<EntryValues>{entry("Ann", "Other")});
}

} // namespace
