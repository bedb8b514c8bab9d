// The record source over a real SQLite file: cursor moves and flags, store on leave, deletes,
// Null against the empty text, refused files, read-only files and two copies on one file.
#include "base/failure.h"
#include "records/sqlite/sqlite_recordset.h"
#include "tests/support/book_fixture.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace {

const QString kFirst = QStringLiteral("FirstName");
const QString kCity = QStringLiteral("City");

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

struct MoveCase {
    const char *name;
    std::vector<void (Recordset::*)()> moves;
    const char *current; // first name, or "<none>"
    std::int16_t eof;
    std::int16_t bof;
};

TEST_F(RecordsetTest, MoveSequencesGiveThePositionAndExactFlags)
{
    using R = Recordset;
    const MoveCase cases[] = {
        {"open: first entry", {}, "Ann", 0, 0},
        {"MoveLast", {&R::MoveLast}, "Cy", 0, 0},
        {"MoveNext from last passes the end", {&R::MoveLast, &R::MoveNext}, "<none>", -1, 0},
        {"MovePrevious from past the end", {&R::MoveLast, &R::MoveNext, &R::MovePrevious}, "Cy", 0, 0},
        {"MovePrevious from first goes before it", {&R::MovePrevious}, "<none>", 0, -1},
        {"MoveNext from before the first", {&R::MovePrevious, &R::MoveNext}, "Ann", 0, 0},
        {"walk", {&R::MoveNext, &R::MoveNext}, "Cy", 0, 0},
        {"MoveFirst after a walk", {&R::MoveNext, &R::MoveNext, &R::MoveFirst}, "Ann", 0, 0},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = openBook(abc());
        for (auto move : c.moves)
            ((*rs).*move)();
        EXPECT_EQ(firstName(*rs), QString::fromUtf8(c.current));
        EXPECT_EQ(rs->EOF_(), c.eof);
        EXPECT_EQ(rs->BOF(), c.bof);
        QFile::remove(file);
    }
}

TEST_F(RecordsetTest, EmptyBookHasBothFlagsAndRefusesFirstAndLast)
{
    auto rs = openBook({});
    EXPECT_EQ(rs->EOF_(), -1);
    EXPECT_EQ(rs->BOF(), -1);
    EXPECT_THROW(rs->MoveFirst(), Failure);
    EXPECT_THROW(rs->MoveLast(), Failure);
    EXPECT_NO_THROW(rs->MovePrevious());
    EXPECT_THROW(rs->Edit(), Failure);
    EXPECT_THROW(rs->Delete(), Failure);
    EXPECT_THROW(rs->Fields(kFirst), Failure);
}

TEST_F(RecordsetTest, MovesPastEitherEndAndUnknownFieldsFail)
{
    auto rs = openBook(abc());
    rs->MovePrevious();
    EXPECT_THROW(rs->MovePrevious(), Failure);
    rs->MoveLast();
    rs->MoveNext();
    EXPECT_THROW(rs->MoveNext(), Failure);
    EXPECT_THROW(rs->Fields(kFirst), Failure);
    rs->MoveFirst();
    EXPECT_THROW(rs->Fields(QStringLiteral("Phone")), Failure);
}

TEST_F(RecordsetTest, NewEntryIsStoredByEveryKindOfMoveAndAppendedAtTheEnd)
{
    using R = Recordset;
    const std::pair<const char *, void (R::*)()> moves[] = {{"MoveFirst", &R::MoveFirst},
                                                            {"MoveLast", &R::MoveLast},
                                                            {"MoveNext", &R::MoveNext},
                                                            {"MovePrevious", &R::MovePrevious},
                                                            {"storePending", &R::storePending}};
    for (const auto &[name, move] : moves) {
        SCOPED_TRACE(name);
        {
            auto rs = openBook(abc());
            rs->AddNew();
            EXPECT_EQ(rs->editMode(), Recordset::EditMode::Adding);
            rs->setPendingText(0, QStringLiteral("Dee"));
            rs->setPendingText(3, QStringLiteral("Oslo"));
            ((*rs).*move)();
            EXPECT_EQ(rs->editMode(), Recordset::EditMode::None);
            rs->MoveLast();
            EXPECT_EQ(firstName(*rs), QStringLiteral("Dee"));
        }
        const auto rows = readBook(file);
        ASSERT_EQ(rows.size(), 4u);
        // Boxes left empty in a new entry store the empty text, not Null.
        EXPECT_EQ(rows[3], row("Dee", "", "", "Oslo", ""));
        QFile::remove(file);
    }
}

TEST_F(RecordsetTest, EditStoresOnlyTheTypedFieldsOnLeaving)
{
    {
        auto rs = openBook({row("Ann", "<null>", "1 Road", "<null>"), row("Bob")});
        rs->Edit();
        rs->setPendingText(3, QStringLiteral("Bergen"));
        EXPECT_EQ(rs->Fields(kCity), QStringLiteral("Bergen"));
        rs->MoveNext();
        rs->MovePrevious();
        EXPECT_EQ(rs->Fields(kCity), QStringLiteral("Bergen"));
    }
    // The untouched Null stays Null.
    EXPECT_EQ(readBook(file)[0], row("Ann", "<null>", "1 Road", "Bergen", ""));
}

TEST_F(RecordsetTest, UntouchedNewEntryIsDroppedAndTheCursorReturns)
{
    {
        auto rs = openBook(abc());
        rs->MoveNext();
        rs->AddNew();
        EXPECT_EQ(rs->Fields(kFirst), std::nullopt);
        rs->MoveNext();
        EXPECT_EQ(firstName(*rs), QStringLiteral("Cy"));
    }
    EXPECT_EQ(readBook(file).size(), 3u);
}

TEST_F(RecordsetTest, AddNewWhilePendingStoresThePendingEntryFirst)
{
    {
        auto rs = openBook(abc());
        rs->AddNew();
        rs->setPendingText(0, QStringLiteral("Dee"));
        rs->AddNew();
        rs->setPendingText(0, QStringLiteral("Eve"));
        rs->MoveLast();
        EXPECT_EQ(firstName(*rs), QStringLiteral("Eve"));
    }
    const auto rows = readBook(file);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3][0], QStringLiteral("Dee"));
    EXPECT_EQ(rows[4][0], QStringLiteral("Eve"));
}

TEST_F(RecordsetTest, EditTwiceKeepsWhatWasTyped)
{
    auto rs = openBook(abc());
    rs->Edit();
    rs->setPendingText(0, QStringLiteral("Anne"));
    rs->Edit();
    EXPECT_EQ(rs->Fields(kFirst), QStringLiteral("Anne"));
}

TEST_F(RecordsetTest, DeleteInTheMiddleAtTheEndAndOfTheOnlyEntry)
{
    {
        auto rs = openBook(abc());
        rs->MoveNext();
        rs->Delete();
        EXPECT_FALSE(rs->hasCurrent());
        EXPECT_THROW(rs->Fields(kFirst), Failure);
        rs->MoveNext();
        EXPECT_EQ(firstName(*rs), QStringLiteral("Cy"));
        rs->Delete();
        rs->MoveNext();
        EXPECT_EQ(rs->EOF_(), -1);
        rs->MovePrevious();
        EXPECT_EQ(firstName(*rs), QStringLiteral("Ann"));
        rs->Delete();
        rs->MoveNext();
        EXPECT_EQ(rs->EOF_(), -1);
        EXPECT_EQ(rs->BOF(), -1);
        EXPECT_NO_THROW(rs->MovePrevious());
    }
    EXPECT_TRUE(readBook(file).empty());
}

TEST_F(RecordsetTest, DeleteWhileAddingDropsOnlyTheNewEntry)
{
    {
        auto rs = openBook(abc());
        rs->AddNew();
        rs->setPendingText(0, QStringLiteral("Dee"));
        rs->Delete();
        rs->MoveNext();
        EXPECT_EQ(rs->EOF_(), -1);
        rs->MovePrevious();
        EXPECT_EQ(firstName(*rs), QStringLiteral("Cy"));
    }
    EXPECT_EQ(readBook(file).size(), 3u);
}

TEST_F(RecordsetTest, NullAndTheEmptyTextStayApartAndTextComesBackExactly)
{
    const char *tricky = "O'Hara \"Q\" 100% \\ ; DROP TABLE Addresses; --";
    {
        auto rs = openBook({row("<null>", "", "Zoë 北海道")});
        EXPECT_EQ(rs->Fields(kFirst), std::nullopt);
        EXPECT_EQ(rs->Fields(QStringLiteral("LastName")), QString(""));
        EXPECT_EQ(rs->Fields(QStringLiteral("Address")), QStringLiteral("Zoë 北海道"));
        rs->Edit();
        rs->setPendingText(1, QString::fromUtf8(tricky));
        rs->MoveLast();
    }
    auto again = SqliteRecordset::open(file);
    EXPECT_EQ(again->Fields(QStringLiteral("LastName")), QString::fromUtf8(tricky));
    EXPECT_EQ(again->Fields(kFirst), std::nullopt);
}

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

TEST_F(RecordsetTest, CloseStoresATypedEntryAndDropsAnUntouchedOne)
{
    {
        auto rs = openBook(abc());
        rs->AddNew();
        rs->setPendingText(0, QStringLiteral("Dee"));
        rs->close();
    }
    EXPECT_EQ(readBook(file).size(), 4u);
    auto rs = SqliteRecordset::open(file);
    rs->AddNew();
    rs->close();
    EXPECT_EQ(readBook(file).size(), 4u);
}

TEST_F(RecordsetTest, OtherTablesAndExtraColumnsStillOpen)
{
    auto rs = openBook(abc());
    rs.reset();
    sqlOn(file, "CREATE TABLE Notes (Body TEXT); ALTER TABLE Addresses ADD COLUMN Phone TEXT;");
    rs = SqliteRecordset::open(file);
    EXPECT_EQ(firstName(*rs), QStringLiteral("Ann"));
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
        {"empty file", dir.write(QStringLiteral("empty.mdb"), {}), "empty"},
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

TEST_F(RecordsetTest, TwoCopiesOnOneFileBothStore)
{
    auto one = openBook(abc());
    auto two = SqliteRecordset::open(file);
    one->AddNew();
    one->setPendingText(0, QStringLiteral("One"));
    two->AddNew();
    two->setPendingText(0, QStringLiteral("Two"));
    one->MoveLast();
    two->MoveLast();
    two->MoveFirst();
    two->Edit();
    two->setPendingText(1, QStringLiteral("Smith"));
    two->MoveNext();
    EXPECT_EQ(readBook(file).size(), 5u);
    EXPECT_EQ(readBook(file)[0][1], QStringLiteral("Smith"));
    // An entry deleted by the other copy is skipped from the next move on, without a failure.
    one->MoveFirst();
    two->MoveFirst();
    two->Delete();
    auto three = SqliteRecordset::open(file);
    EXPECT_EQ(firstName(*three), QStringLiteral("Bob"));
    std::this_thread::sleep_for(SqliteRecordset::kValuesFreshFor * 2);
    ASSERT_NO_THROW(one->MoveFirst());
    EXPECT_EQ(firstName(*one), QStringLiteral("Bob"));
}

TEST_F(RecordsetTest, WalkAcrossPagesReadsEveryEntryInOrder)
{
    std::vector<Row> rows;
    rows.reserve(1300);
    for (int i = 0; i < 1300; ++i)
        rows.push_back(row(QByteArray::number(i).constData()));
    auto rs = openBook(rows);
    // At most one step past the last entry, so a cursor that never reaches the end fails at once.
    int expected = 0;
    for (rs->MoveFirst(); rs->EOF_() != -1; rs->MoveNext()) {
        ASSERT_LT(expected, 1300) << "the walk went past the last entry without reaching the end";
        ASSERT_EQ(firstName(*rs), QString::number(expected++));
    }
    EXPECT_EQ(expected, 1300);
    rs->MoveLast();
    for (int i = 1299; i >= 0; --i, rs->MovePrevious())
        ASSERT_EQ(firstName(*rs), QString::number(i));
}

} // namespace
