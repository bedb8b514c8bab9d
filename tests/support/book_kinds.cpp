/*
 * Gives tests one interface over two kinds of book, an SQLite file and a PostgreSQL database. The
 * factory picks the class, which owns the storage for as long as the object lives; fill replaces
 * the contents, and open gives the record source on the same name. Changes and reads go around
 * that record source, so a test can play a second user and then call settle before it looks again.
 */
#include "tests/support/book_kinds.h"

#include "records/postgres/pg_recordset.h"
#include "records/sqlite/sqlite_recordset.h"
#include "tests/support/pg_server.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QThread>

#include <thread>

namespace {

class SqliteTestBook final : public TestBook {
public:
    QString name() const override { return path_; }
    void fill(const std::vector<Row> &rows) override
    {
        // makeBook creates the schema itself, so the file of an earlier fill has to go first.
        QFile::remove(path_);
        makeBook(path_, rows);
    }
    std::vector<Row> rows() const override { return readBook(path_); }
    std::unique_ptr<Recordset> open() const override { return SqliteRecordset::open(path_); }
    std::size_t entryCount(const Recordset &rs) const override
    {
        return dynamic_cast<const SqliteRecordset &>(rs).entryCount();
    }
    void change(const char *sqliteSql, const char *) const override { sqlOn(path_, sqliteSql); }
    // Twice the time for which values count as fresh, so that what the copy read before has surely
    // aged.
    void settle(Recordset &) const override { std::this_thread::sleep_for(SqliteRecordset::kValuesFreshFor * 2); }

private:
    TempDir dir_;
    // Initialised from dir_, so it must stay declared after it.
    QString path_ = dir_.path(QStringLiteral("Addresses.mdb"));
};

class PostgresTestBook final : public TestBook {
public:
    QString name() const override { return db_.uri(); }
    void fill(const std::vector<Row> &rows) override
    {
        // PostgreSQL refuses to drop what something else still depends on, so the view goes before
        // the table and the function last. IF EXISTS lets the first fill pass on an empty
        // database.
        db_.exec(QStringLiteral(R"(DROP VIEW IF EXISTS "Addresses Query"; DROP TABLE IF EXISTS "Addresses";
                                   DROP FUNCTION IF EXISTS "Addresses changed"())"));
        db_.makeBook(rows);
    }
    std::vector<Row> rows() const override { return db_.rows(); }
    std::unique_ptr<Recordset> open() const override { return PgRecordset::open(db_.uri()); }
    std::size_t entryCount(const Recordset &rs) const override
    {
        return dynamic_cast<const PgRecordset &>(rs).entryCount();
    }
    void change(const char *, const char *postgresSql) const override { db_.exec(QString::fromUtf8(postgresSql)); }
    void settle(Recordset &rs) const override
    {
        auto *copy = dynamic_cast<PgRecordset *>(&rs);
        ASSERT_NE(copy, nullptr);
        // 100 rounds with pauses of 50 ms make up the five seconds; it returns at the first round
        // that reports a change.
        for (int round = 0; round < 100; ++round) {
            if (copy->takeServerChanges())
                return;
            QThread::msleep(50);
        }
        // FAIL ends only this function, so the calling test goes on unless it checks for the
        // failure.
        FAIL() << "no notice of the other copy's change came";
    }

private:
    TestDatabase db_;
};

} // namespace

void PrintTo(BookKind kind, std::ostream *out)
{
    *out << (kind == BookKind::Sqlite ? "sqlite" : "postgres");
}

std::string bookKindName(const ::testing::TestParamInfo<BookKind> &info)
{
    return info.param == BookKind::Sqlite ? "sqlite" : "postgres";
}

std::unique_ptr<TestBook> TestBook::make(BookKind kind)
{
    if (kind == BookKind::Sqlite)
        return std::make_unique<SqliteTestBook>();
    return std::make_unique<PostgresTestBook>();
}
