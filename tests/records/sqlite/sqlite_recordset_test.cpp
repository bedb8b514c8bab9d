// What only an SQLite book does: a missing file becomes a new book, files that are no address
// book are refused and left unchanged, a read-only file browses, a view in another order than
// the keys' is read entry by entry. The record source's behaviour
// on every kind of book is in tests/records/record_source_test.cpp.
#include "base/failure.h"
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_recordset.h"
#include "tests/support/book_fixture.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace {

const QString kFirst = QStringLiteral("FirstName");

QString firstName(const Recordset &rs)
{
    if (!rs.hasCurrent())
        return QStringLiteral("<none>");
    return rs.Fields(kFirst).value_or(QStringLiteral("<null>"));
}

class RecordsetTest : public ::testing::Test {
protected:
    std::unique_ptr<SqliteRecordset> openBook(const std::vector<Row> &rows)
    {
        file = dir.path(QStringLiteral("Addresses.mdb"));
        makeBook(file, rows);
        return SqliteRecordset::open(file);
    }
    std::vector<Row> abc() { return {row("Ann"), row("Bob"), row("Cy")}; }

    TempDir dir;
    QString file;
};

TEST_F(RecordsetTest, MissingFileBecomesANewEmptyBook)
{
    const QString fresh = dir.path(QStringLiteral("new.mdb"));
    {
        auto rs = SqliteRecordset::open(fresh);
        EXPECT_TRUE(rs->isEmpty());
        rs->AddNew();
        rs->setPendingText(0, QStringLiteral("First"));
        rs->close();
    }
    EXPECT_EQ(readBook(fresh).size(), 1u);
    EXPECT_NO_THROW(sqlOn(fresh, "SELECT 1 FROM Addresses WHERE (SELECT user_version FROM pragma_user_version) = 1"));
}

TEST(RecordSourceRefusal, FilesThatAreNotAddressBooksAreRefusedAndLeftUnchanged)
{
    TempDir dir;
    const QString noView = dir.path(QStringLiteral("noview.db"));
    sqlOn(noView, "CREATE TABLE Addresses (ID INTEGER PRIMARY KEY, FirstName TEXT)");
    const QString noColumn = dir.path(QStringLiteral("nocolumn.db"));
    sqlOn(noColumn, "CREATE TABLE Addresses (ID INTEGER PRIMARY KEY, FirstName TEXT, LastName TEXT, Address TEXT, "
                    "City TEXT); CREATE VIEW \"Addresses Query\" AS SELECT * FROM Addresses");
    QByteArray corrupt("SQLite format 3", 16);
    corrupt.append(QByteArray(4080, '\x5a'));
    const struct {
        const char *name;
        QString path;
        const char *reason;
    } cases[] = {
        {"empty name", QString(), "empty"},
        {"folder", dir.path(QString()), "folder"},
        {"text file", dir.write(QStringLiteral("notes.mdb"), "Dear Sir,\r\nThis is a letter.\r\n"), "not an SQLite"},
        {"damaged database", dir.write(QStringLiteral("damaged.mdb"), corrupt), "not an address book"},
        {"no Addresses Query", noView, "Addresses Query"},
        {"missing column", noColumn, "StateOrProvince"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = TempDir::read(c.path);
        try {
            SqliteRecordset::open(c.path);
            ADD_FAILURE() << "opened";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(QLatin1String(c.reason))) << failure.message().toStdString();
            if (!c.path.isEmpty() && !QFileInfo(c.path).isDir()) {
                EXPECT_TRUE(failure.message().contains(QFileInfo(c.path).fileName()));
            }
        }
        EXPECT_EQ(TempDir::read(c.path), before);
        EXPECT_FALSE(QFile::exists(c.path + QStringLiteral("-journal")));
    }
}

TEST_F(RecordsetTest, ReadOnlyFileBrowsesButRefusesStoresKeepingTheTypedText)
{
    openBook(abc()).reset();
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    const QByteArray before = TempDir::read(file);
    auto rs = SqliteRecordset::open(file);
    EXPECT_TRUE(rs->isReadOnly());
    rs->MoveLast();
    EXPECT_EQ(firstName(*rs), QStringLiteral("Cy"));
    rs->Edit();
    rs->setPendingText(0, QStringLiteral("Cyril"));
    try {
        rs->MoveFirst();
        ADD_FAILURE() << "stored";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains(QLatin1String("read-only")));
    }
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::Editing);
    EXPECT_EQ(rs->Fields(kFirst), QStringLiteral("Cyril"));
    EXPECT_THROW(rs->Delete(), Failure);
    rs.reset();
    EXPECT_EQ(TempDir::read(file), before);
}

TEST_F(RecordsetTest, AViewInAnotherOrderGivesEveryFieldOfEachEntry)
{
    // Ordered by LastName backwards, so the keys of a page are not ascending; more than a page.
    constexpr int kEntries = 700;
    std::vector<Row> rows;
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray n = QByteArray::number(i);
        rows.push_back(row(("F" + n).constData(), ("L" + QByteArray::number(10000 + i)).constData(),
                           i % 5 == 0 ? "<null>" : ("A" + n).constData(), ("C" + n).constData(),
                           ("S" + n).constData()));
    }
    auto rs = openBook(rows);
    rs->close();
    sqlOn(file, "DROP VIEW \"Addresses Query\"; CREATE VIEW \"Addresses Query\" AS SELECT * FROM Addresses "
                "ORDER BY LastName DESC");
    for (const bool wholeEntries : {true, false}) {
        SCOPED_TRACE(wholeEntries ? "whole entries" : "one field");
        rs = SqliteRecordset::open(file);
        int i = kEntries - 1;
        for (rs->MoveFirst(); rs->EOF_() == 0; rs->MoveNext(), --i) {
            ASSERT_GE(i, 0) << "the walk went past the last entry";
            const Row &want = rows[static_cast<std::size_t>(i)];
            ASSERT_EQ(rs->Fields(QStringLiteral("City")), want[3]);
            if (!wholeEntries)
                continue;
            for (std::size_t f = 0; f < kFieldCount; ++f)
                ASSERT_EQ(rs->Fields(QLatin1String(kEntryFields[f].dataField)), want[f]) << "entry " << i;
        }
        EXPECT_EQ(i, -1);
    }
}

// Entries with long values: a walk forward reads a short page after a long one that held much
// text, then a long one again, and so on; every value comes back, both ways.
TEST_F(RecordsetTest, AWalkOverLongValuesGivesEveryValueBothWays)
{
    constexpr int kEntries = 12000;
    std::vector<Row> rows;
    for (int i = 0; i < kEntries; ++i) {
        Row r = row(QByteArray::number(i).constData());
        r[2] = QString(1000, QChar(u'a' + i % 26)) + QString::number(i);
        rows.push_back(r);
    }
    auto rs = openBook(rows);
    int i = 0;
    for (rs->MoveFirst(); rs->EOF_() == 0; rs->MoveNext(), ++i) {
        ASSERT_LT(i, kEntries) << "the walk went past the last entry";
        for (std::size_t f = 0; f < kFieldCount; ++f)
            ASSERT_EQ(rs->Fields(QLatin1String(kEntryFields[f].dataField)), rows[static_cast<std::size_t>(i)][f])
                << "entry " << i;
    }
    EXPECT_EQ(i, kEntries);
    i = kEntries - 1;
    for (rs->MoveLast(); rs->BOF() == 0; rs->MovePrevious(), --i) {
        ASSERT_GE(i, 0) << "the walk went past the first entry";
        ASSERT_EQ(rs->Fields(QStringLiteral("Address")), rows[static_cast<std::size_t>(i)][2]) << "entry " << i;
    }
    EXPECT_EQ(i, -1);
}

} // namespace

// The search's counting pass looks at the file once, as it starts, instead of at every move: a
// change another copy committed just before it shows in it, and once it is over (ended by a
// failure too) the moves look again.
TEST_F(RecordsetTest, AnUnbrokenWalkSeesWhatAnotherCopyCommittedBeforeItAndMovesLookAgainAfterIt)
{
    {
        std::unique_ptr<Recordset> rs = openBook(abc());
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        const SqliteDb other(raw);
        // Without waiting for the disk, the other copy's store is quicker than values stay fresh.
        execute(other.get(), "PRAGMA synchronous = OFF", {});
        rs->MoveFirst();
        EXPECT_EQ(firstName(*rs), QStringLiteral("Ann"));
        execute(other.get(), "UPDATE Addresses SET FirstName = 'Abe' WHERE FirstName = 'Ann'", {});
        {
            const UnbrokenWalk walk(*rs);
            rs->MoveFirst();
            EXPECT_EQ(firstName(*rs), QStringLiteral("Abe"));
        }
        execute(other.get(), "UPDATE Addresses SET FirstName = 'Ada' WHERE FirstName = 'Abe'", {});
        try {
            const UnbrokenWalk walk(*rs);
            rs->MoveFirst();
            throw Failure(QStringLiteral("the walk failed"));
        } catch (const Failure &) {
        }
        std::this_thread::sleep_for(SqliteRecordset::kValuesFreshFor * 2);
        rs->MoveFirst();
        EXPECT_EQ(firstName(*rs), QStringLiteral("Ada"));
    }
}
