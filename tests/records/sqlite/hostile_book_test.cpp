// Books that are locked, damaged or made elsewhere with SQL of their own: each is a crafted file
// in a temporary folder, opened by the real record source.
#include "app/record_search.h"
#include "base/failure.h"
#include "records/record_failures.h"
#include "records/search_case.h"
#include "records/sqlite/sqlite_handle.h"
#include "records/sqlite/sqlite_recordset.h"
#include "tests/support/book_fixture.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/search_request.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kFirst = QStringLiteral("FirstName");

// A second, plain connection beside the record source's own, for holding a lock or reading a table
// the record source does not show. Without SQLITE_OPEN_CREATE a wrong path makes no empty
// database.
SqliteDb connect(const QString &path)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    return SqliteDb(raw);
}

// Tries a store of a typed entry and returns the message it failed with (empty when it stored).
QString storeRefusal(Recordset &rs)
{
    rs.addNew();
    rs.setPendingText(0, QStringLiteral("Typed"));
    try {
        rs.storePending();
        return {};
    } catch (const Failure &failure) {
        return failure.message();
    }
}

// The tests lean on the order and the number: Ann is the entry shown after opening, and Cy is the
// last, with ID 3.
std::vector<Row> abc()
{
    return {row("Ann"), row("Bob"), row("Cy")};
}

TEST(LockedBook, IsSaidToBeInUseAndOpensOnceFree)
{
    TempDir dir;
    const QString book = dir.path(QStringLiteral("Addresses.mdb"));
    makeBook(book, abc());
    SqliteDb other = connect(book);
    execute(other.get(), "BEGIN EXCLUSIVE", {});
    // A short wait for the lock: the program's own (five seconds) is checked with the other
    // settings of its connection.
    OpenBudget budget;
    budget.lockWait = std::chrono::milliseconds(100);
    const auto open = [&]() -> std::unique_ptr<Recordset> { return SqliteRecordset::open(book, budget); };
    QString reason;
    try {
        open();
        ADD_FAILURE() << "opened a locked book";
    } catch (const BookInUse &failure) {
        reason = failure.message();
    }
    EXPECT_TRUE(reason.contains(QLatin1String("in use by another program"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QLatin1String("Addresses.mdb"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QLatin1String("not an address book"))) << reason.toStdString();

    EXPECT_THROW(open(), BookInUse); // still locked: tried again, and said again
    execute(other.get(), "ROLLBACK", {});
    std::unique_ptr<Recordset> opened;
    ASSERT_NO_THROW(opened = open());
    Recordset &rs = *opened;
    ASSERT_NO_THROW(rs.moveLast());
    EXPECT_EQ(rs.fieldValue(kFirst), QStringLiteral("Cy"));
    EXPECT_EQ(rs.currentId(), 3);
    EXPECT_EQ(storeRefusal(rs), QString());
    rs.close();
    EXPECT_EQ(readBook(book).size(), 4u);
}

// Carries the book's path to the child process, whose command line is taken up by Google Test's
// own options.
const char *const kFolderBookVariable = "ADDRESSBOOK_FOLDER_BOOK";

// Run only as the child of the test below, by a user who may write the file but not its folder.
TEST(ReadOnlyFolder, DISABLED_StoreInto)
{
    const QString book = qEnvironmentVariable(kFolderBookVariable);
    ASSERT_FALSE(book.isEmpty());
    ASSERT_EQ(::access(QFile::encodeName(book).constData(), W_OK), 0) << "the file must be writable";
    auto rs = SqliteRecordset::open(book);
    EXPECT_TRUE(rs->isReadOnly());
    EXPECT_EQ(rs->fieldValue(kFirst), QStringLiteral("Ann"));
    const QString refusal = storeRefusal(*rs);
    EXPECT_TRUE(refusal.contains(QLatin1String("folder"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QLatin1String("must be writable"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QFileInfo(book).absolutePath())) << refusal.toStdString();
    EXPECT_EQ(rs->fieldValue(kFirst), QStringLiteral("Typed"));
}

// Permissions bind a process by its user, so the checks run in a child started from this same
// executable. The parent sets up the file and folder, passes the path on, and afterwards compares
// the bytes of the book.
TEST(ReadOnlyFolder, AWritableFileInAFolderThatIsNotSaysTheFolderMustBeWritable)
{
    TempDir dir;
    const QString book = dir.path(QStringLiteral("Addresses.mdb"));
    makeBook(book, abc());
    const QByteArray before = TempDir::read(book);
    const QByteArray folder = QFile::encodeName(QFileInfo(book).absolutePath());
    // Writable for everyone, since the child may run as a user who does not own the file.
    ASSERT_EQ(::chmod(QFile::encodeName(book).constData(), 0666), 0);
    QString program = QCoreApplication::applicationFilePath();
    QStringList arguments = {QStringLiteral("--gtest_filter=ReadOnlyFolder.DISABLED_*"),
                             QStringLiteral("--gtest_also_run_disabled_tests")};
    if (::geteuid() == 0) {
        // Root writes any folder: the child runs as nobody, for whom a folder of root's is closed.
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
        // setpriv takes its own options first, then the program to run and that program's
        // arguments, so the test's arguments must come last.
        arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), program}
                    + arguments;
        program = QStringLiteral("setpriv");
    } else {
        // An ordinary user owns the folder, so taking away the owner's write permission is enough:
        // the file can be written, but no journal can be created beside it.
        ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kFolderBookVariable), book);
    // This folder belongs to the parent's user, who is not the child's user when the child runs as
    // nobody.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    child.setProcessEnvironment(env);
    child.start(program, arguments);
    ASSERT_TRUE(child.waitForFinished(60000));
    // Google Test exits with a code other than 0 when a check in the child fails; the child's
    // output is added because its failures are not reported here otherwise.
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString()
                                   << child.readAllStandardError().toStdString();
    ::chmod(folder.constData(), 0700);
    EXPECT_EQ(TempDir::read(book), before);
}

class DamagedBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        book = dir.path(QStringLiteral("Addresses.mdb"));
        // 20000 bytes do not fit in a page of 4096, so SQLite spreads the value over a chain of
        // overflow pages, apart from the entries themselves.
        makeBook(book, {row("Ann"), row("Bob", "", QByteArray(20000, 'Q').constData()), row("Cy")});
    }

    QString recovery() const
    {
        const QString path = QFileInfo(book).absoluteFilePath();
        return QStringLiteral("sqlite3 \"%1\" .recover | sqlite3 \"%2\"")
            .arg(path, QFileInfo(path).absolutePath() + QStringLiteral("/Addresses (recovered).mdb"));
    }

    // What only the window shows (a store's refusal, the notice at opening) holds its hint whole.
    void expectNamesTheFileAndTheRecovery(const QString &message)
    {
        EXPECT_TRUE(message.contains(QLatin1String("damaged"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("close the program and run: ") + recovery()))
            << message.toStdString();
    }

    // A thrown failure carries the recovery's command, for the window and the tool to say.
    void expectDamagedBook(const BookDamaged &failure)
    {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("The address book \"%1\" is damaged (").arg(book)))
            << failure.what();
        EXPECT_EQ(failure.recovery(), recovery());
        EXPECT_EQ(failure.finding(), BookDamaged::Finding::Damaged);
    }

    TempDir dir;
    QString book;
};

TEST_F(DamagedBookTest, ADamagedBookSaysSoAtOpenAndStoresNothing)
{
    ASSERT_NO_THROW(damageLongValue(book, 'Q'));
    const QByteArray before = TempDir::read(book);
    // A file that is read-only anyway is checked all the same: the damage is what to mend.
    for (const mode_t mode : {mode_t{0644}, mode_t{0444}}) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << mode);
        ASSERT_EQ(::chmod(QFile::encodeName(book).constData(), mode), 0);
        auto rs = SqliteRecordset::open(book);
        QStringList notices;
        rs->setNotice([&](const RecordNotice &notice) { notices << notice.text; });
        ASSERT_EQ(notices.size(), 1);
        ASSERT_NO_FATAL_FAILURE(expectNamesTheFileAndTheRecovery(notices[0]));
        EXPECT_TRUE(notices[0].contains(QLatin1String("Nothing more is stored into it in this run.")));
        EXPECT_FALSE(notices[0].contains(QLatin1String("not opened"))) << notices[0].toStdString();
        EXPECT_TRUE(rs->isReadOnly());
        EXPECT_EQ(rs->fieldValue(kFirst), QStringLiteral("Ann")); // what can be read still shows
        const QString refusal = storeRefusal(*rs);
        ASSERT_NO_FATAL_FAILURE(expectNamesTheFileAndTheRecovery(refusal));
        EXPECT_EQ(rs->fieldValue(kFirst), QStringLiteral("Typed")); // the typed text stays
        rs.reset();
        EXPECT_EQ(TempDir::read(book), before);
    }
}

// A big book opens before its damage check ends: whatever writes first takes the verdict, waiting
// for it, so a damaged book still refuses a store made right after opening; the notice comes with
// the verdict. The budget makes this small book open as a big one does.
TEST_F(DamagedBookTest, AWriteRightAfterOpeningADamagedBookIsRefused)
{
    ASSERT_NO_THROW(damageLongValue(book, 'Q'));
    const QByteArray before = TempDir::read(book);
    OpenBudget beforeTheVerdict;
    beforeTheVerdict.checkAwaitedBelowBytes = 0;
    const struct {
        const char *name;
        std::function<void(Recordset &)> write;
    } writes[] = {
        {"a new entry stored",
         [](Recordset &rs) {
             rs.addNew();
             rs.setPendingText(0, QStringLiteral("Typed"));
             rs.storePending();
         }},
        {"an edited entry stored",
         [](Recordset &rs) {
             rs.edit();
             rs.setPendingText(0, QStringLiteral("Typed"));
             rs.storePending();
         }},
        {"an entry deleted", [](Recordset &rs) { rs.deleteCurrent(); }},
    };
    for (const auto &w : writes) {
        SCOPED_TRACE(w.name);
        auto rs = SqliteRecordset::open(book, beforeTheVerdict);
        try {
            w.write(*rs);
            ADD_FAILURE() << "wrote into a damaged book";
        } catch (const Failure &failure) {
            ASSERT_NO_FATAL_FAILURE(expectNamesTheFileAndTheRecovery(failure.message()));
        }
        QStringList notices;
        rs->setNotice([&](const RecordNotice &notice) { notices << notice.text; });
        ASSERT_EQ(notices.size(), 1);
        ASSERT_NO_FATAL_FAILURE(expectNamesTheFileAndTheRecovery(notices[0]));
        rs.reset();
        EXPECT_EQ(TempDir::read(book), before);
    }
    {
        SCOPED_TRACE("the notice once the verdict is taken");
        auto rs = SqliteRecordset::open(book, beforeTheVerdict);
        QStringList notices;
        rs->setNotice([&](const RecordNotice &notice) { notices << notice.text; },
                      Recordset::OpeningVerdict::AtNextUse);
        EXPECT_TRUE(notices.isEmpty());
        EXPECT_EQ(rs->fieldValue(kFirst), QStringLiteral("Ann"));
        rs->moveNext(); // takes the verdict only once it is in
        EXPECT_LE(notices.size(), 1);
        EXPECT_EQ(rs->readOnlyReason(), QStringLiteral("as it is damaged"));
        ASSERT_EQ(notices.size(), 1);
        ASSERT_NO_FATAL_FAILURE(expectNamesTheFileAndTheRecovery(notices[0]));
        EXPECT_TRUE(rs->isReadOnly());
    }
    // Closed or dropped while the check may still run: its thread is stopped and joined.
    for (int round = 0; round < 10; ++round) {
        auto closed = SqliteRecordset::open(book, beforeTheVerdict);
        closed->close();
        auto dropped = SqliteRecordset::open(book, beforeTheVerdict);
    }
    EXPECT_EQ(TempDir::read(book), before);
}

// A sound book opened before its verdict is in takes a store at once.
TEST_F(DamagedBookTest, ASoundBookOpenedBeforeItsVerdictTakesAStoreAtOnce)
{
    OpenBudget beforeTheVerdict;
    beforeTheVerdict.checkAwaitedBelowBytes = 0;
    auto rs = SqliteRecordset::open(book, beforeTheVerdict);
    EXPECT_EQ(storeRefusal(*rs), QString());
    EXPECT_FALSE(rs->isReadOnly());
    rs->close();
    EXPECT_EQ(readBook(book).size(), 4u);
}

TEST_F(DamagedBookTest, DamageMetWhileReadingNamesTheFileAndEndsStoringForTheRun)
{
    auto rs = SqliteRecordset::open(book);
    ASSERT_NO_THROW(damageLongValue(book, 'Q'));
    // Another copy's store makes this one read the file afresh, and so meet the damage.
    sqlOn(book, "UPDATE Addresses SET City = 'Oslo' WHERE FirstName = 'Cy'");
    std::this_thread::sleep_for(SqliteRecordset::kValuesFreshFor * 2);
    EXPECT_FALSE(rs->isReadOnly());
    try {
        // The move or the read of the value, whichever reads the damaged page first.
        rs->moveNext();
        rs->fieldValue(QStringLiteral("Address"));
        ADD_FAILURE() << "read a damaged value";
    } catch (const BookDamaged &failure) {
        ASSERT_NO_FATAL_FAILURE(expectDamagedBook(failure));
        EXPECT_TRUE(failure.message().endsWith(QLatin1String(" Nothing more is stored into it in this run.")))
            << failure.what();
    }
    EXPECT_TRUE(rs->isReadOnly());
    const QByteArray before = TempDir::read(book);
    rs->moveFirst();
    rs->edit();
    rs->setPendingText(3, QStringLiteral("Bergen"));
    try {
        rs->storePending();
        ADD_FAILURE() << "stored into a damaged book";
    } catch (const Failure &failure) {
        ASSERT_NO_FATAL_FAILURE(expectNamesTheFileAndTheRecovery(failure.message()));
    }
    EXPECT_EQ(rs->fieldValue(QStringLiteral("City")), QStringLiteral("Bergen"));
    EXPECT_EQ(TempDir::read(book), before);
}

TEST_F(DamagedBookTest, ABookWhoseEntriesCannotBeReadIsRefusedNamingTheRecovery)
{
    std::vector<Row> rows(3000, row("Ann", "Ash", "1 Long Road Name"));
    QFile::remove(book);
    makeBook(book, rows);
    QByteArray bytes = TempDir::read(book);
    constexpr qsizetype kPage = 4096;
    bytes.replace(5 * kPage, kPage, QByteArray(kPage, '\x5a')); // a page of the table's entries
    dir.write(QStringLiteral("Addresses.mdb"), bytes);
    try {
        SqliteRecordset::open(book);
        ADD_FAILURE() << "opened";
    } catch (const BookDamaged &failure) {
        ASSERT_NO_FATAL_FAILURE(expectDamagedBook(failure));
        EXPECT_TRUE(failure.message().endsWith(QLatin1String(" It was not opened, and was left as it was.")))
            << failure.message().toStdString();
        // What was done with it is said once: a book not opened has nothing stored into it "in this run".
        EXPECT_FALSE(failure.message().contains(QLatin1String("in this run"))) << failure.message().toStdString();
    }
    EXPECT_EQ(TempDir::read(book), bytes);
}

TEST(Triggers, ABookWithTriggersOpensReadOnlyNamingThem)
{
    TempDir dir;
    const QString book = dir.path(QStringLiteral("Addresses.mdb"));
    makeBook(book, abc());
    sqlOn(book, "CREATE TABLE Log (What TEXT);"
                "CREATE TRIGGER t AFTER DELETE ON Addresses BEGIN DELETE FROM Addresses; END;"
                "CREATE TRIGGER \"note it\" AFTER INSERT ON Addresses BEGIN INSERT INTO Log VALUES ('x'); END;");
    const QByteArray before = TempDir::read(book);
    auto rs = SqliteRecordset::open(book);
    EXPECT_TRUE(rs->isReadOnly());
    EXPECT_EQ(rs->fieldValue(kFirst), QStringLiteral("Ann"));
    try {
        rs->deleteCurrent();
        ADD_FAILURE() << "deleted";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains(QLatin1String("triggers (note it, t)"))) << failure.what();
        EXPECT_TRUE(failure.message().contains(QLatin1String("DROP TRIGGER \"t\""))) << failure.what();
    }
    EXPECT_TRUE(storeRefusal(*rs).contains(QLatin1String("triggers")));
    rs.reset();
    EXPECT_EQ(TempDir::read(book), before);
}

TEST(Triggers, ATriggerAddedWhileTheBookIsOpenNeverRuns)
{
    TempDir dir;
    const QString book = dir.path(QStringLiteral("Addresses.mdb"));
    makeBook(book, abc());
    auto rs = SqliteRecordset::open(book);
    sqlOn(book, "CREATE TABLE Log (What TEXT);"
                "CREATE TRIGGER t AFTER DELETE ON Addresses BEGIN DELETE FROM Addresses; END;"
                "CREATE TRIGGER u AFTER INSERT ON Addresses BEGIN INSERT INTO Log VALUES ('x'); END;");
    ASSERT_NO_THROW(rs->deleteCurrent());
    EXPECT_EQ(storeRefusal(*rs), QString());
    rs.reset();
    const auto rows = readBook(book);
    ASSERT_EQ(rows.size(), 3u); // Bob, Cy and the new entry: the trigger emptied nothing
    SqliteDb db = connect(book);
    Statement log(db.get(), "SELECT count(*) FROM Log");
    log.step();
    EXPECT_EQ(sqlite3_column_int64(log.get(), 0), 0);
}

TEST(OpenBudget, ViewsPastTheBudgetAreRefusedAndTheLimitIsLiftedAfterwards)
{
    // Stands in for %1 in each view, which supplies only the ID itself, so the view has the
    // columns of an address book and is refused for its cost alone.
    const char *const columns = "'x' AS FirstName, '' AS LastName, '' AS Address, '' AS City, '' AS StateOrProvince";
    // Each case leaves one limit tight and the others wide, so the reason is certain: 300 ms with
    // the usual entry limit, or 1000 entries with a whole minute. The slow view must count 100000
    // * 100000 pairs before its first entry appears, so a time check made only between entries
    // would come too late.
    const struct {
        const char *name;
        QString view;
        OpenBudget budget;
        const char *reason;
    } cases[] = {
        {"an endless recursive view, against time",
         QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS ID, %1 FROM r"),
         {std::chrono::milliseconds(300), OpenBudget{}.sqliteBytes, OpenBudget{}.entries},
         "longer than 0.3 seconds"},
        {"an endless recursive view, against the count of entries",
         QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS ID, %1 FROM r"),
         {std::chrono::milliseconds(60'000), OpenBudget{}.sqliteBytes, 1000},
         "more than 1000 entries"},
        {"a slow view",
         QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 100000) "
                        "SELECT a.ID AS ID, %1 FROM Addresses a WHERE (SELECT count(*) FROM r r1, r r2) > 0"),
         {std::chrono::milliseconds(300), OpenBudget{}.sqliteBytes, OpenBudget{}.entries},
         "longer than 0.3 seconds"},
    };
    // A negative argument only asks for the limit and changes nothing. The limit holds for the
    // whole process, so one left behind by a refused open would also bind every later test.
    const sqlite3_int64 limitBefore = sqlite3_hard_heap_limit64(-1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString book = dir.path(QStringLiteral("Addresses.mdb"));
        makeBook(book, abc());
        const QString sql = QStringLiteral("DROP VIEW \"Addresses Query\"; CREATE VIEW \"Addresses Query\" AS %1;")
                                .arg(c.view.arg(QLatin1String(columns)));
        sqlOn(book, sql.toUtf8().constData());
        try {
            SqliteRecordset::open(book, c.budget);
            ADD_FAILURE() << "opened";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(QLatin1String(c.reason))) << failure.what();
            EXPECT_TRUE(failure.message().contains(QLatin1String("Addresses.mdb"))) << failure.what();
        }
        EXPECT_EQ(sqlite3_hard_heap_limit64(-1), limitBefore);
    }
}

TEST(OpenBudget, ABookOfThePlainViewIsHeldToTheCountOfEntries)
{
    // Its keys are read inside SQLite's own scan, so the refusal comes from within that scan.
    TempDir dir;
    const QString book = dir.path(QStringLiteral("Addresses.mdb"));
    makeBook(book, abc());
    const auto budgetOf = [](std::size_t entries) {
        return OpenBudget{OpenBudget{}.time, OpenBudget{}.sqliteBytes, entries};
    };
    try {
        SqliteRecordset::open(book, budgetOf(2));
        ADD_FAILURE() << "opened";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains(QLatin1String("more than 2 entries"))) << failure.what();
        EXPECT_TRUE(failure.message().contains(QLatin1String("Addresses.mdb"))) << failure.what();
    }
    const auto rs = SqliteRecordset::open(book, budgetOf(3));
    EXPECT_EQ(rs->entryCount(), 3u);
    EXPECT_EQ(storeRefusal(*rs), QString()); // the refused opening holds no lock on the file
}

TEST(TableOrder, ATableWhoseIdIsAPlainColumnIsWalkedInTheViewsOrder)
{
    // Another program's table: its ID is no INTEGER PRIMARY KEY and its rows lie out of ID order,
    // so SQLite sorts them for the view (and for every read of a page) after its scan. The keys
    // come from the table for the view every new book gets, from the view for one of its own.
    const char *const views[] = {
        "SELECT ID, FirstName, LastName, Address, City, StateOrProvince FROM Addresses ORDER BY ID",
        "SELECT ID, FirstName, LastName, Address, City, StateOrProvince FROM Addresses WHERE ID > 0 ORDER BY ID",
    };
    const std::vector<std::int64_t> ids{10, 20, 30};
    const std::vector<Row> rows{row("Ann", "A", "1 Oak", "Athy", "KE"), row("Bob", "B", "2 Ash", "Bray", "WW"),
                                row("Cy", "C", "3 Elm", "Cork", "CO")};
    for (const char *view : views) {
        SCOPED_TRACE(view);
        TempDir dir;
        const QString book = dir.path(QStringLiteral("Addresses.mdb"));
        const QString sql =
            QStringLiteral("CREATE TABLE Addresses (ID INTEGER, FirstName TEXT, LastName TEXT, Address TEXT, "
                           "City TEXT, StateOrProvince TEXT);"
                           "CREATE VIEW \"Addresses Query\" AS %1;"
                           "INSERT INTO Addresses VALUES (30, 'Cy', 'C', '3 Elm', 'Cork', 'CO'), "
                           "(10, 'Ann', 'A', '1 Oak', 'Athy', 'KE'), (20, 'Bob', 'B', '2 Ash', 'Bray', 'WW');")
                .arg(QLatin1String(view));
        sqlOn(book, sql.toUtf8().constData());
        auto rs = SqliteRecordset::open(book);
        ASSERT_EQ(rs->entryCount(), 3u);
        // Once reading City alone (a page of one field), once whole entries (a page of all five).
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(whole ? "whole entries" : "City alone");
            std::vector<std::int64_t> walkedIds;
            std::vector<Row> walked;
            rs->moveFirst();
            for (std::size_t step = 0; step <= ids.size() && !rs->atEnd(); ++step) {
                walkedIds.push_back(rs->currentId());
                Row read;
                for (std::size_t f = 0; f < kFieldCount; ++f) {
                    if (whole || f == 3)
                        read[f] = rs->fieldValue(QLatin1String(kEntryFields[f].dataField));
                }
                walked.push_back(read);
                rs->moveNext();
            }
            EXPECT_EQ(walkedIds, ids);
            std::vector<Row> expected = rows;
            for (Row &r : expected) {
                for (std::size_t f = 0; f < kFieldCount; ++f) {
                    if (!whole && f != 3)
                        r[f] = std::nullopt;
                }
            }
            EXPECT_EQ(walked, expected);
        }
    }
}

TEST(WalBook, AnExistingWalBookKeepsItsJournalModeAndStores)
{
    TempDir dir;
    const QString book = dir.path(QStringLiteral("Addresses.mdb"));
    makeBook(book, abc());
    sqlOn(book, "PRAGMA journal_mode=WAL");
    // Bytes 18 and 19 of the header are the write and read versions: 2 means WAL, 1 a rollback
    // journal. The file is read anew at each call, so the mark is checked before, during and after
    // the book is open.
    const auto walMarks = [&] { return TempDir::read(book).mid(18, 2); }; // the file format versions
    ASSERT_EQ(walMarks(), QByteArray("\x02\x02", 2));
    {
        auto rs = SqliteRecordset::open(book);
        EXPECT_EQ(rs->connectionSettings().journalMode, QStringLiteral("wal"));
        EXPECT_EQ(walMarks(), QByteArray("\x02\x02", 2));
        EXPECT_EQ(storeRefusal(*rs), QString());
    }
    EXPECT_EQ(walMarks(), QByteArray("\x02\x02", 2));
    EXPECT_EQ(readBook(book).size(), 4u);
}

TEST(LongValue, IsHandedOutWholeAndTheSearchComparesAllOfIt)
{
    TempDir dir;
    const QString book = dir.path(QStringLiteral("Addresses.mdb"));
    const QByteArray longCity = QByteArray(20 << 20, 'q') + "end";
    makeBook(book, {row("Ann", "", "", longCity.constData()), row("Bob", "", "", "q")});
    auto rs = SqliteRecordset::open(book);
    EXPECT_EQ(rs->fieldValue(QStringLiteral("City"))->size(), longCity.size());
    NoLines status;
    const struct {
        const char *name;
        QString keyword;
        const char *question;
    } cases[] = {
        {"the whole value, in upper case", QString::fromLatin1(longCity.toUpper()), "There are 1 Results."},
        {"the value without its end", QString::fromLatin1(longCity.left(longCity.size() - 3)), "There are 0 Results."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageBox messages;
        const SearchRequest request = searchRequest(*rs, QStringLiteral("City"), c.keyword);
        ASSERT_NO_THROW(searchRecords(*rs, messages, status, request));
        ASSERT_FALSE(messages.shown.isEmpty());
        EXPECT_TRUE(messages.shown[0].prompt.startsWith(QLatin1String(c.question)));
    }
}

// A book made elsewhere may declare City with a type of its own, so that it holds numbers, or
// blobs beside texts: the narrowed search counts what the plain walk counts, on each such type.
TEST(OwnColumnTypes, TheSearchCountsNumbersAndBlobsAsThePlainWalkDoes)
{
    const char *const types[] = {"TEXT", "VARCHAR(40)", "", "NUMERIC", "INTEGER", "REAL", "BLOB"};
    for (const char *type : types) {
        SCOPED_TRACE(type);
        TempDir dir;
        const QString book = dir.path(QStringLiteral("own.mdb"));
        sqlOn(book, QStringLiteral("CREATE TABLE Addresses (ID INTEGER PRIMARY KEY, FirstName TEXT, LastName TEXT, "
                                   "Address TEXT, City %1, StateOrProvince TEXT); "
                                   "CREATE VIEW \"Addresses Query\" AS SELECT * FROM Addresses ORDER BY ID; "
                                   "INSERT INTO Addresses (City) VALUES (12), ('12'), (12.5), (X'3132'), "
                                   "('Springfield12'), (CAST('springfield12' AS BLOB)), (NULL), ('1.2e1'), "
                                   "(CAST('SPRINGFIELD12' AS BLOB)), ('springfield12'), (X'FF3132')")
                        .arg(QLatin1String(type))
                        .toUtf8()
                        .constData());
        auto rs = SqliteRecordset::open(book);
        for (const char *text : {"12", "12.5", "12.0", "springfield12", "SPRINGFIELD1"}) {
            SCOPED_TRACE(text);
            const SearchKeyword keyword(QString::fromLatin1(text));
            int narrowed = 0;
            int plain = 0;
            rs->moveFirst();
            ASSERT_NO_THROW(rs->passMatches(3, keyword, [&narrowed] { ++narrowed; }));
            rs->moveFirst();
            ASSERT_NO_THROW(rs->Recordset::passMatches(3, keyword, [&plain] { ++plain; }));
            EXPECT_EQ(narrowed, plain);
            if (std::string_view(text) == "springfield12") {
                EXPECT_EQ(plain, 4); // the texts and blobs of every letter case
            }
        }
    }
}

} // namespace
