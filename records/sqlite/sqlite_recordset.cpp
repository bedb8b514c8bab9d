#include "records/sqlite/sqlite_recordset.h"

#include "base/failure.h"
#include "records/sqlite/damage_check.h"
#include "records/sqlite/new_book.h"
#include "records/sqlite/open_budget.h"
#include "records/sqlite/sqlite_connection.h"
#include "records/sqlite/sqlite_transaction.h"
#include "records/stored_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kSqliteHeader[] = "SQLite format 3"; // followed by a NUL byte in the file

// checkIsAddressBook and the storage's statements name this table, view and columns, so a change
// here must be made there too. Without AUTOINCREMENT, SQLite can give the ID of a deleted last
// entry to a new one.
const char *const kSchema = R"sql(
CREATE TABLE Addresses (
  ID              INTEGER PRIMARY KEY,
  FirstName       TEXT,
  LastName        TEXT,
  Address         TEXT,
  City            TEXT,
  StateOrProvince TEXT
);
CREATE VIEW "Addresses Query" AS
  SELECT ID, FirstName, LastName, Address, City, StateOrProvince
  FROM Addresses ORDER BY ID;
PRAGMA user_version = 1;
)sql";

QString notABook(const QString &name, const QString &reason)
{
    // Both texts go in through one arg() call, so a "%2" inside a file name is not taken for a
    // place to fill.
    return QStringLiteral("The file %1 is not an address book: %2. The file was left as it was.")
        .arg(quoted(name), reason);
}

// Read-only by its permission bits too, so that a file marked read-only stays so even for root.
bool isReadOnlyFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // A file that cannot be examined counts as read-only.
    if (::stat(native.constData(), &info) != 0)
        return true;
    // One write bit for anybody passes the first test; access() then asks about this user. A file
    // with mode 0644 that belongs to someone else passes the first and fails the second.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(native.constData(), W_OK) != 0;
}

void checkSqliteHeader(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(
            QStringLiteral("The address book %1 could not be opened: %2.").arg(quoted(name), file.errorString()));
    const QByteArray head = file.read(16);
    if (head.isEmpty())
        throw Failure(notABook(name, QStringLiteral("the file is empty")));
    // The array's size counts its closing NUL: 15 characters and the NUL make the 16 bytes read
    // above. A shorter file differs in length and is refused here too.
    if (head != QByteArray(kSqliteHeader, sizeof kSqliteHeader))
        throw Failure(notABook(name, QStringLiteral("it is not an SQLite database")));
}

SqliteDb openConnection(const QString &name, int flags, std::chrono::milliseconds lockWait)
{
    try {
        return openSqlite(name, {flags, StoredSql::ViewsRead, lockWait});
    } catch (const SqliteFailure &failure) {
        throw Failure(
            QStringLiteral("The address book %1 could not be opened: %2.").arg(quoted(name), failure.message()));
    }
}

QString openReadOnly(const QString &name)
{
    return QStringLiteral("the address book %1 is open read-only").arg(quoted(name));
}

QString holdsTriggers(const QString &name, const QStringList &triggers)
{
    QStringList drops;
    for (const QString &trigger : triggers)
        drops << QStringLiteral("DROP TRIGGER \"%1\";").arg(trigger);
    return QStringLiteral("the address book %1 is open read-only, as it holds triggers (%2): SQL of its own that "
                          "would run with every store. To store into it, remove them first: sqlite3 %1 '%3'")
        .arg(quoted(name), triggers.join(QStringLiteral(", ")), drops.join(u' '));
}

// Throws when the file lacks the view or the table with the five fields.
void checkIsAddressBook(sqlite3 *db, const QString &name)
{
    for (const char *sql :
         {R"(SELECT ID, FirstName, LastName, Address, City, StateOrProvince FROM "Addresses Query" LIMIT 0)",
          "SELECT ID, FirstName, LastName, Address, City, StateOrProvince FROM Addresses LIMIT 0"}) {
        sqlite3_stmt *stmt = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        sqlite3_finalize(stmt);
        if (rc == SQLITE_OK)
            continue;
        const SqliteFailure failure(sqliteError(db), sqlite3_extended_errcode(db));
        if (failure.isBusy())
            throw failure;
        if (failure.isDamage())
            throw BookDamaged(notABook(name, failure.message()), recoveryCommand(name),
                              BookDamaged::Finding::NoBookOrDamaged);
        throw Failure(notABook(name, failure.message()));
    }
}

QStringList triggersOnAddresses(sqlite3 *db)
{
    // SQLite's table names ignore case, so a table created as "addresses" must be found as well.
    Statement list(db,
                   "SELECT name FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = 'Addresses' COLLATE NOCASE "
                   "ORDER BY name");
    QStringList names;
    while (list.step())
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list.get(), 0)));
    return names;
}

} // namespace

void SqliteRecordset::createSchema(sqlite3 *db)
{
    const QString what = QStringLiteral("The new address book could not be created");
    // One transaction covers the table, the view and user_version, so they are committed together.
    Transaction transaction(db, what);
    execute(db, kSchema, what);
    transaction.commit();
}

std::unique_ptr<SqliteRecordset> SqliteRecordset::open(const QString &databaseName, const OpenBudget &budget,
                                                       MissingBook missing, OpenPurpose purpose)
{
    if (databaseName.isEmpty())
        throw Failure(QStringLiteral("No address book was named: the database name is empty."));
    const QFileInfo info(databaseName);
    if (info.isDir())
        throw Failure(notABook(databaseName, QStringLiteral("it is a folder")));

    // A new book is made whole under another name first (records/sqlite/new_book.h), then opened
    // as any existing one.
    if (!info.exists() && missing == MissingBook::Refused)
        throw Failure(QStringLiteral("The address book %1 does not exist.").arg(quoted(databaseName)));
    if (isEmptyRegularFile(databaseName) && missing == MissingBook::Refused)
        throw Failure(notABook(databaseName, QStringLiteral("the file is empty"))
                      + QStringLiteral(" The file was left as it was."));
    if (!info.exists() || isEmptyRegularFile(databaseName))
        makeNewBook(databaseName);

    checkSqliteHeader(databaseName);
    QString readOnlyWhy;
    if (isReadOnlyFile(databaseName))
        readOnlyWhy = openReadOnly(databaseName);
    else if (!folderIsWritable(databaseName))
        readOnlyWhy = folderNotWritable(databaseName);
    // An existing file is opened as it is: its journal mode stays, nothing is written on open.
    const int flags = readOnlyWhy.isEmpty() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    SqliteDb db = openConnection(databaseName, flags, budget.lockWait);
    std::unique_ptr<SqliteRecordset> rs; // outlives the budget, which holds its connection
    try {
        OpenBudgetScope scope(db.get(), budget);
        try {
            checkIsAddressBook(db.get(), databaseName);
            // Measured at a million entries (77 MB): the check takes 0.15 s, beside 0.1 s to read
            // the keys, so in a big book the first entries show before its verdict is in. A small
            // book's verdict is waited for, so it is checked while its keys are read; a big one's
            // check starts once they are read, as two reads of the whole file at once slow each
            // other (100,000 entries opened in 1.25 times a plain read of their keys, 0.85 so).
            // Stopped and joined on every way out of here that throws, as the record source does
            // at close.
            const bool verdictAwaited = QFileInfo(databaseName).size() < budget.checkAwaitedBelowBytes;
            std::unique_ptr<DamageCheck> damageCheck;
            if (verdictAwaited)
                damageCheck = std::make_unique<DamageCheck>(databaseName, flags, budget);
            const QStringList triggers = triggersOnAddresses(db.get());
            if (!triggers.isEmpty() && readOnlyWhy.isEmpty())
                readOnlyWhy = holdsTriggers(databaseName, triggers);
            rs.reset(new SqliteRecordset(
                std::make_unique<SqliteStorage>(std::move(db), databaseName, readOnlyWhy, budget.entries)));
            if (purpose == OpenPurpose::Scan)
                rs->deferKeys();
            else
                rs->loadKeys();
            if (!damageCheck)
                damageCheck = std::make_unique<DamageCheck>(databaseName, flags, budget);
            rs->damageCheck_ = std::move(damageCheck);
            if (verdictAwaited)
                rs->takeOpeningVerdict(Wait::IfNotIn);
            else
                rs->awaitOpeningVerdict();
        } catch (const SqliteFailure &failure) {
            const QString over = scope.exceeded(failure.code());
            if (!over.isEmpty())
                throw Failure(notOpened(databaseName, over));
            throw;
        }
    } catch (const SqliteFailure &failure) {
        if (failure.isBusy())
            throw BookInUse::of(databaseName, failure.message());
        if (failure.isDamage())
            throw damagedBookFailure(databaseName, failure.message(), DamagedBookIs::NotOpened);
        throw;
    }
    return rs;
}

std::unique_ptr<SqliteRecordset> SqliteRecordset::readOnlyOver(SqliteDb db, QString name)
{
    hardenSqlite(db.get(), {SQLITE_OPEN_READONLY, StoredSql::ViewsRead, OpenBudget{}.lockWait});
    execute(db.get(), "PRAGMA query_only=1", QStringLiteral("The address book could not be opened"));
    QString why = openReadOnly(name);
    auto rs = std::unique_ptr<SqliteRecordset>(new SqliteRecordset(
        std::make_unique<SqliteStorage>(std::move(db), std::move(name), std::move(why), OpenBudget{}.entries)));
    rs->accessCopy_ = true;
    rs->loadKeys();
    return rs;
}

SqliteRecordset::SqliteRecordset(std::unique_ptr<SqliteStorage> storage)
    : KeysetCursor(std::move(storage))
    , sqliteStorage_(static_cast<SqliteStorage &>(KeysetCursor::storage()))
{
}

SqliteRecordset::~SqliteRecordset() = default;

bool SqliteRecordset::takeOpeningVerdict(Wait wait) const
{
    if (!damageCheck_)
        return true;
    if (wait == Wait::Never && !damageCheck_->isIn())
        return false;
    const DamageCheck::Verdict verdict = damageCheck_->take();
    damageCheck_.reset();
    // A damaged book says so in place of anything else that keeps it read-only; one that could
    // not be checked takes no store either, as nobody knows whether it is damaged.
    if (!verdict.damage.isEmpty())
        sqliteStorage_.setDamaged(verdict.damage);
    else if (!verdict.failure.isEmpty())
        sqliteStorage_.setUnchecked(verdict.failure);
    else
        return true;
    tellWhenHeard(capitalized(sqliteStorage_.readOnlyWhy()));
    return true;
}

void SqliteRecordset::close()
{
    KeysetCursor::close(); // stores a pending entry, taking the verdict first
    damageCheck_.reset();
}

QString SqliteRecordset::readOnlyReason() const
{
    takeOpeningVerdict(Wait::IfNotIn);
    if (!isReadOnly())
        return {};
    if (sqliteStorage_.isDamaged())
        return QStringLiteral("as it is damaged");
    if (accessCopy_)
        return QStringLiteral("as it is an Access file from the earlier program, which opens read-only");
    const QString &name = sqliteStorage_.name();
    const QByteArray native = QFile::encodeName(name);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0 && isReadOnlyFile(name))
        return QStringLiteral("as its file's permissions (%1) do not let it be written")
            .arg(QString::number(info.st_mode & 07777, 8).rightJustified(4, u'0'));
    if (!folderIsWritable(name))
        return QStringLiteral("as its folder %1 cannot be written").arg(quoted(QFileInfo(name).absolutePath()));
    const QStringList triggers =
        sqliteStorage_.connection() ? triggersOnAddresses(sqliteStorage_.connection()) : QStringList();
    if (!triggers.isEmpty())
        return QStringLiteral("as it holds triggers (%1): SQL of its own that would run with every store")
            .arg(triggers.join(QStringLiteral(", ")));
    return {};
}
