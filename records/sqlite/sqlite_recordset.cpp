#include "records/sqlite/sqlite_recordset.h"

#include "base/failure.h"
#include "records/sqlite/new_book.h"
#include "records/sqlite/open_budget.h"
#include "records/sqlite/sqlite_cards.h"
#include "records/sqlite/sqlite_transaction.h"
#include "records/stored_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A page of entries read ahead: short where the cursor lands alone (the first entry, MoveLast,
// a step back), eight times as long where a walk forward goes on from the page before, so that a
// scan of a big book runs few statements, each with its own read lock. A page before that held
// more text than kLongPageAfterText keeps the next one short, so long values cost no more memory
// than they did with short pages.
constexpr std::size_t kPageSize = 512;
constexpr std::size_t kWalkPageSize = 8 * kPageSize;
constexpr std::size_t kLongPageAfterText = std::size_t{2} << 20;
constexpr char kSqliteHeader[] = "SQLite format 3"; // followed by a NUL byte in the file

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

QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// SQLite's reasons come without a full stop; ours end with one.
QString sentence(const QString &reason)
{
    return reason.endsWith(u'.') ? reason : reason + u'.';
}

QString notABook(const QString &name, const QString &reason)
{
    return QStringLiteral("The file %1 is not an address book: %2. The file was left as it was.")
        .arg(quoted(name), reason);
}

// Read-only by its permission bits too, so that a file marked read-only stays so even for root.
bool isReadOnlyFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return true;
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
    if (head != QByteArray(kSqliteHeader, sizeof kSqliteHeader))
        throw Failure(notABook(name, QStringLiteral("it is not an SQLite database")));
}

void configure(sqlite3 *db, std::chrono::milliseconds lockWait = OpenBudget{}.lockWait)
{
    sqlite3_busy_timeout(db, static_cast<int>(lockWait.count()));
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // No SQL stored in the file runs when this program stores: a trigger that another program
    // adds while the book is open is left out of every statement prepared again after it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
}

SqliteDb openConnection(const QString &name, int flags, std::chrono::milliseconds lockWait)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(name).constData(), &raw,
                                   flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK)
        throw Failure(
            QStringLiteral("The address book %1 could not be opened: %2.").arg(quoted(name), sqliteError(raw)));
    configure(raw, lockWait);
    return db;
}

FieldValue columnValue(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return textOfUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                      sqlite3_column_bytes(stmt, column));
}

// A stored value as a message quotes it: its start, when it is long.
QString shownInMessage(const QString &value)
{
    constexpr qsizetype kLongest = 200;
    return quoted(value.size() > kLongest ? value.left(kLongest) + QStringLiteral("...") : value);
}

QString openReadOnly(const QString &name)
{
    return QStringLiteral("the address book %1 is open read-only").arg(quoted(name));
}

bool folderIsWritable(const QString &path)
{
    return ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) == 0;
}

QString folderNotWritable(const QString &name)
{
    return QStringLiteral("the address book %1 is open read-only, as its folder %2 cannot be written: a store "
                          "writes a journal file beside the book, so the folder must be writable")
        .arg(quoted(name), quoted(QFileInfo(name).absolutePath()));
}

QString notOpened(const QString &name, const QString &reason)
{
    return QStringLiteral("The address book %1 was not opened: %2. The file was left as it was.")
        .arg(quoted(name), reason);
}

QString inUse(const QString &name, const QString &reason)
{
    return QStringLiteral("The address book %1 is in use by another program, which keeps it locked (%2). It is "
                          "opened again at the next move, Add, Edit, Search or Print.")
        .arg(quoted(name), reason.endsWith(u'.') ? reason.chopped(1) : reason);
}

QString recoveryHint(const QString &name)
{
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString recovered =
        info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(" (recovered)") + suffix);
    return QStringLiteral("To recover its entries into a new file, close the program and run: sqlite3 %1 .recover "
                          "| sqlite3 %2")
        .arg(quoted(info.absoluteFilePath()), quoted(recovered));
}

// What was done with the damaged book is said once: kept open read-only, or not opened at all.
enum class DamagedBookIs { ReadOnlyForTheRun, NotOpened };

QString damagedBook(const QString &name, const QString &reason, DamagedBookIs is = DamagedBookIs::ReadOnlyForTheRun)
{
    const QString done = is == DamagedBookIs::NotOpened ? QStringLiteral("It was not opened, and was left as it was.")
                                                        : QStringLiteral("Nothing more is stored into it in this run.");
    return QStringLiteral("the address book %1 is damaged (%2). %3 %4")
        .arg(quoted(name), reason.endsWith(u'.') ? reason.chopped(1) : reason, done, recoveryHint(name));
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
            throw Failure(QStringLiteral("%1 If it is a damaged address book: %2")
                              .arg(notABook(name, failure.message()), recoveryHint(name)));
        throw Failure(notABook(name, failure.message()));
    }
}

// SQLite's first complaint about the file's structure, or the empty text when it has none.
// Measured at a million entries (77 MB): 0.15 s, beside 0.1 s to read the keys, so every open
// can afford it, and a damaged book is known before anything is typed into it.
QString quickCheck(sqlite3 *db)
{
    try {
        Statement check(db, "PRAGMA quick_check(1)");
        check.step();
        const QString verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0)));
        return verdict == QLatin1String("ok") ? QString() : verdict;
    } catch (const SqliteFailure &failure) {
        if (failure.isDamage())
            return failure.message();
        throw;
    }
}

QStringList triggersOnAddresses(sqlite3 *db)
{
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
    Transaction transaction(db, what);
    execute(db, kSchema, what);
    transaction.commit();
}

std::unique_ptr<SqliteRecordset> SqliteRecordset::open(const QString &databaseName, const OpenBudget &budget)
{
    if (databaseName.isEmpty())
        throw Failure(QStringLiteral("No address book was named: the database name is empty."));
    const QFileInfo info(databaseName);
    if (info.isDir())
        throw Failure(notABook(databaseName, QStringLiteral("it is a folder")));

    // A new book is made whole under another name first (records/sqlite/new_book.h), then opened
    // as any existing one.
    if (!info.exists() || isEmptyRegularFile(databaseName))
        makeNewBook(databaseName);

    checkSqliteHeader(databaseName);
    QString readOnlyWhy;
    if (isReadOnlyFile(databaseName))
        readOnlyWhy = openReadOnly(databaseName);
    else if (!folderIsWritable(databaseName))
        readOnlyWhy = folderNotWritable(databaseName);
    // An existing file is opened as it is: its journal mode stays, nothing is written on open.
    SqliteDb db = openConnection(databaseName, readOnlyWhy.isEmpty() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY,
                                 budget.lockWait);
    std::unique_ptr<SqliteRecordset> rs; // outlives the budget, which holds its connection
    try {
        OpenBudgetScope scope(db.get(), budget);
        try {
            checkIsAddressBook(db.get(), databaseName);
            const QString damage = quickCheck(db.get());
            const QStringList triggers = triggersOnAddresses(db.get());
            rs.reset(new SqliteRecordset(std::move(db), databaseName, readOnlyWhy));
            if (!damage.isEmpty()) {
                rs->damaged_ = true;
                rs->readOnlyWhy_ = damagedBook(databaseName, damage);
                rs->tellWhenHeard(capitalized(rs->readOnlyWhy_));
            } else if (!triggers.isEmpty() && readOnlyWhy.isEmpty()) {
                rs->readOnlyWhy_ = holdsTriggers(databaseName, triggers);
            }
            rs->loadKeys(budget.entries);
        } catch (const SqliteFailure &failure) {
            const QString over = scope.exceeded(failure.code());
            if (!over.isEmpty())
                throw Failure(notOpened(databaseName, over));
            throw;
        }
    } catch (const SqliteFailure &failure) {
        if (failure.isBusy())
            throw BookInUse(inUse(databaseName, failure.message()));
        if (failure.isDamage())
            throw Failure(capitalized(damagedBook(databaseName, failure.message(), DamagedBookIs::NotOpened)));
        throw;
    }
    return rs;
}

std::unique_ptr<SqliteRecordset> SqliteRecordset::readOnlyOver(SqliteDb db, QString name)
{
    configure(db.get());
    execute(db.get(), "PRAGMA query_only=1", QStringLiteral("The address book could not be opened"));
    QString why = openReadOnly(name);
    auto rs = std::unique_ptr<SqliteRecordset>(new SqliteRecordset(std::move(db), std::move(name), std::move(why)));
    rs->accessCopy_ = true;
    rs->loadKeys(OpenBudget{}.entries);
    return rs;
}

SqliteRecordset::SqliteRecordset(SqliteDb db, QString name, QString readOnlyWhy)
    : db_(std::move(db))
    , name_(std::move(name))
    , readOnlyWhy_(std::move(readOnlyWhy))
{
    // A committed entry must survive a crash or a power cut.
    execute(db_.get(), "PRAGMA synchronous=FULL", QStringLiteral("The address book could not be opened"));
    prepareStatements();
}

SqliteRecordset::~SqliteRecordset() = default;

QString SqliteRecordset::readOnlyReason() const
{
    if (!isReadOnly())
        return {};
    if (damaged_)
        return QStringLiteral("as it is damaged");
    if (accessCopy_)
        return QStringLiteral("as it is an Access file from the earlier program, which opens read-only");
    const QByteArray native = QFile::encodeName(name_);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0 && isReadOnlyFile(name_))
        return QStringLiteral("as its file's permissions (%1) do not let it be written")
            .arg(QString::number(info.st_mode & 07777, 8).rightJustified(4, u'0'));
    if (!folderIsWritable(name_))
        return QStringLiteral("as its folder %1 cannot be written").arg(quoted(QFileInfo(name_).absolutePath()));
    const QStringList triggers = db_ ? triggersOnAddresses(db_.get()) : QStringList();
    if (!triggers.isEmpty())
        return QStringLiteral("as it holds triggers (%1): SQL of its own that would run with every store")
            .arg(triggers.join(QStringLiteral(", ")));
    return {};
}

QString SqliteRecordset::explained(const Failure &failure) const
{
    const auto *sqlite = dynamic_cast<const SqliteFailure *>(&failure);
    if (sqlite && sqlite->isDamage()) {
        damaged_ = true;
        readOnlyWhy_ = damagedBook(name_, sqlite->message());
        return readOnlyWhy_;
    }
    if (sqlite && (sqlite->code() & 0xff) == SQLITE_READONLY && !folderIsWritable(name_)) {
        readOnlyWhy_ = folderNotWritable(name_);
        return sentence(readOnlyWhy_);
    }
    return sentence(failure.message());
}

ConnectionSettings SqliteRecordset::connectionSettings() const
{
    requireOpen();
    sqlite3 *db = db_.get();
    const auto pragma = [db](const char *sql) {
        Statement read(db, sql);
        read.step();
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read.get(), 0)));
    };
    const auto flag = [db](int option) {
        int on = 0;
        sqlite3_db_config(db, option, -1, &on);
        return on != 0;
    };
    ConnectionSettings settings;
    settings.synchronous = pragma("PRAGMA synchronous").toInt();
    settings.journalMode = pragma("PRAGMA journal_mode");
    settings.defensive = flag(SQLITE_DBCONFIG_DEFENSIVE);
    settings.trustedSchema = flag(SQLITE_DBCONFIG_TRUSTED_SCHEMA);
    settings.busyTimeoutMs = pragma("PRAGMA busy_timeout").toInt();
    settings.triggers = flag(SQLITE_DBCONFIG_ENABLE_TRIGGER);
    return settings;
}

void SqliteRecordset::prepareStatements()
{
    sqlite3 *db = db_.get();
    // Column names come from the fixed field table, never from input; field f is column f + 1
    // of the statements that read all five.
    std::string allColumns;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const std::string column = kEntryFields[f].dataField;
        allColumns += ", " + column;
        rangeStmt_[f] =
            Statement(db, ("SELECT ID, " + column + " FROM Addresses WHERE ID BETWEEN ?1 AND ?2 ORDER BY ID").c_str());
        keyStmt_[f] = Statement(db, ("SELECT ID, " + column + " FROM Addresses WHERE ID = ?1").c_str());
    }
    rangeAllStmt_ =
        Statement(db, ("SELECT ID" + allColumns + " FROM Addresses WHERE ID BETWEEN ?1 AND ?2 ORDER BY ID").c_str());
    keyAllStmt_ = Statement(db, ("SELECT ID" + allColumns + " FROM Addresses WHERE ID = ?1").c_str());
    versionStmt_ = Statement(db, "PRAGMA data_version");
    rowStmt_ = Statement(db, "SELECT FirstName, LastName, Address, City, StateOrProvince FROM Addresses WHERE ID = ?1");
    if (isReadOnly())
        return;
    insertStmt_ = Statement(db, "INSERT INTO Addresses (FirstName, LastName, Address, City, StateOrProvince) "
                                "VALUES (?1, ?2, ?3, ?4, ?5)");
    // Only the boxes the user typed into are written; the others keep what the file holds.
    updateStmt_ = Statement(db, "UPDATE Addresses SET "
                                "FirstName = CASE WHEN ?1 THEN ?2 ELSE FirstName END, "
                                "LastName = CASE WHEN ?3 THEN ?4 ELSE LastName END, "
                                "Address = CASE WHEN ?5 THEN ?6 ELSE Address END, "
                                "City = CASE WHEN ?7 THEN ?8 ELSE City END, "
                                "StateOrProvince = CASE WHEN ?9 THEN ?10 ELSE StateOrProvince END "
                                "WHERE ID = ?11");
    deleteStmt_ = Statement(db, "DELETE FROM Addresses WHERE ID = ?1");
}

void SqliteRecordset::loadKeys(std::size_t maxEntries)
{
    dropStaleValues(); // from here on, a change by another copy shows
    Statement keys(db_.get(), R"(SELECT ID FROM "Addresses Query")");
    keys_.clear();
    while (keys.step()) {
        if (keys_.size() == maxEntries)
            throw Failure(notOpened(name_, QStringLiteral("it shows more than %1 entries").arg(maxEntries)));
        keys_.push_back(sqlite3_column_int64(keys.get(), 0));
    }
    where_ = keys_.empty() ? Where::BeforeFirst : Where::OnEntry;
    index_ = 0;
    notifyCurrentChanged();
}

void SqliteRecordset::requireOpen() const
{
    if (!db_)
        throw Failure(QStringLiteral("No address book is open."));
}

void SqliteRecordset::moveTo(Where where, std::size_t index)
{
    where_ = where;
    index_ = index;
    notifyCurrentChanged();
}

void SqliteRecordset::MoveFirst()
{
    requireOpen();
    storePending();
    dropStaleValues();
    landOn(0, true);
    if (keys_.empty())
        throw Failure(QStringLiteral("The address book has no entries."));
}

void SqliteRecordset::MoveLast()
{
    requireOpen();
    storePending();
    dropStaleValues();
    if (!keys_.empty())
        landOn(keys_.size() - 1, false);
    if (keys_.empty())
        throw Failure(QStringLiteral("The address book has no entries."));
}

void SqliteRecordset::MoveNext()
{
    requireOpen();
    storePending();
    dropStaleValues();
    switch (where_) {
    case Where::BeforeFirst:
        landOn(0, true);
        break;
    case Where::OnEntry:
        landOn(index_ + 1, true);
        break;
    case Where::OnDeleted:
        landOn(index_, true);
        break;
    case Where::AfterLast:
        throw Failure(QStringLiteral("There is no entry after the end of the address book."));
    }
}

void SqliteRecordset::MovePrevious()
{
    requireOpen();
    storePending();
    dropStaleValues();
    switch (where_) {
    case Where::AfterLast:
        if (!keys_.empty())
            landOn(keys_.size() - 1, false);
        break;
    case Where::OnEntry:
    case Where::OnDeleted:
        index_ > 0 ? landOn(index_ - 1, false) : moveTo(Where::BeforeFirst);
        break;
    case Where::BeforeFirst:
        if (!keys_.empty())
            throw Failure(QStringLiteral("There is no entry before the start of the address book."));
        break;
    }
}

void SqliteRecordset::landOn(std::size_t index, bool forward)
{
    try {
        landOnPresent(index, forward);
    } catch (const SqliteFailure &failure) {
        throw Failure(capitalized(explained(failure)));
    }
}

void SqliteRecordset::landOnPresent(std::size_t index, bool forward)
{
    // Each turn that finds the entry gone drops it from the key set, so this ends.
    for (;;) {
        if (index >= keys_.size()) {
            forward || keys_.empty() ? moveTo(Where::AfterLast) : moveTo(Where::BeforeFirst);
            return;
        }
        if (rowPresent(index)) {
            moveTo(Where::OnEntry, index);
            return;
        }
        index -= dropGoneRows(index); // now the entry that followed the gone one
        if (!forward) {
            if (index == 0) {
                moveTo(Where::BeforeFirst);
                return;
            }
            --index;
        }
    }
}

bool SqliteRecordset::rowPresent(std::size_t index) const
{
    if (index < pageStart_ || index >= pageStart_ + pageRows_.size())
        startPage(index);
    return pageRows_[index - pageStart_].present;
}

std::size_t SqliteRecordset::dropGoneRows(std::size_t index)
{
    std::size_t goneBeforeIndex = 0;
    std::size_t goneBeforeCursor = 0;
    bool cursorGone = false;
    const bool cursorOnKey = where_ == Where::OnEntry || where_ == Where::OnDeleted;
    std::size_t kept = 0;
    for (std::size_t slot = 0; slot < pageRows_.size(); ++slot) {
        const std::size_t at = pageStart_ + slot;
        if (pageRows_[slot].present) {
            keys_[pageStart_ + kept] = pageRows_[slot].id;
            pageRows_[kept++] = pageRows_[slot];
            continue;
        }
        goneBeforeIndex += at < index ? 1 : 0;
        goneBeforeCursor += cursorOnKey && at < index_ ? 1 : 0;
        cursorGone = cursorGone || (where_ == Where::OnEntry && at == index_);
    }
    const auto first = keys_.begin() + static_cast<std::ptrdiff_t>(pageStart_);
    keys_.erase(first + static_cast<std::ptrdiff_t>(kept), first + static_cast<std::ptrdiff_t>(pageRows_.size()));
    pageRows_.resize(kept);
    index_ -= goneBeforeCursor;
    if (cursorGone)
        where_ = Where::OnDeleted; // index_ is the entry that followed it
    return goneBeforeIndex;
}

void SqliteRecordset::beginUnbrokenWalk()
{
    requireOpen();
    lastVersionCheck_ = {};
    dropStaleValues();
    inUnbrokenWalk_ = true;
}

void SqliteRecordset::askDataVersion() const
{
    const auto now = std::chrono::steady_clock::now();
    if (now - lastVersionCheck_ < kValuesFreshFor)
        return;
    lastVersionCheck_ = now;
    versionStmt_.reset();
    try {
        versionStmt_.step();
    } catch (const SqliteFailure &failure) {
        throw Failure(capitalized(explained(failure)));
    }
    const std::int64_t version = sqlite3_column_int64(versionStmt_.get(), 0);
    versionStmt_.reset(); // a statement left open would hold a read lock on the file
    if (version != dataVersion_) {
        dataVersion_ = version;
        invalidatePage();
    }
}

void SqliteRecordset::AddNew()
{
    requireOpen();
    storePending();
    pending_ = EditMode::Adding;
    notifyCurrentChanged();
}

void SqliteRecordset::Edit()
{
    requireOpen();
    if (pending_ == EditMode::Editing)
        return; // already editing the current entry: what was typed stays
    storePending();
    if (where_ != Where::OnEntry)
        throw Failure(QStringLiteral("There is no current entry to edit."));
    // The values as this copy shows them: a store compares them with the file's.
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        try {
            editBase_[i] = storedField(i);
        } catch (const Failure &) {
            // In a damaged book, which was said when it was met and refuses every store, the
            // user may still type into the entry, as into a read-only one.
            if (!damaged_)
                throw;
            editBase_[i] = std::nullopt;
        }
    }
    editedKey_ = keys_[index_];
    pending_ = EditMode::Editing;
}

void SqliteRecordset::Delete()
{
    requireOpen();
    if (pending_ == EditMode::Adding) {
        // The boxes show the new entry, so that is what goes; it is dropped as if appended and deleted.
        clearPending();
        moveTo(Where::OnDeleted, keys_.size());
        return;
    }
    if (where_ != Where::OnEntry)
        throw Failure(QStringLiteral("There is no current entry to delete."));
    if (isReadOnly())
        throw Failure(QStringLiteral("The entry cannot be deleted: %1").arg(sentence(readOnlyWhy_)));
    const std::int64_t key = keys_[index_];
    try {
        Transaction transaction(db_.get(), QString());
        deleteStmt_.reset();
        deleteStmt_.bindInt(1, key);
        deleteStmt_.step();
        // The card the entry came from goes with it.
        deleteSqliteCard(db_.get(), key);
        transaction.commit();
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("The entry could not be deleted: %1").arg(explained(failure)));
    }
    clearPending();
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index_));
    invalidatePage();
    moveTo(Where::OnDeleted, index_);
}

std::int16_t SqliteRecordset::EOF_() const
{
    return (keys_.empty() || where_ == Where::AfterLast) ? kTrue : kFalse;
}

std::int16_t SqliteRecordset::BOF() const
{
    return (keys_.empty() || where_ == Where::BeforeFirst) ? kTrue : kFalse;
}

bool SqliteRecordset::hasCurrent() const
{
    return db_ && (pending_ == EditMode::Adding || where_ == Where::OnEntry);
}

FieldValue SqliteRecordset::Fields(const QString &dataField) const
{
    const auto field = fieldIndexOf(dataField);
    if (!field)
        throw Failure(QStringLiteral("The address book has no field named %1.").arg(quoted(dataField)));
    requireOpen();
    if (typed_[*field])
        return typedText_[*field];
    if (pending_ == EditMode::Adding)
        return std::nullopt;
    if (pending_ == EditMode::Editing)
        return editBase_[*field];
    if (where_ != Where::OnEntry)
        throw Failure(QStringLiteral("There is no current entry."));
    return storedField(*field);
}

std::int64_t SqliteRecordset::currentId() const
{
    requireOpen();
    if (pending_ == EditMode::Adding)
        throw Failure(QStringLiteral("The new entry has no ID until it is stored."));
    if (pending_ == EditMode::Editing)
        return editedKey_;
    if (where_ != Where::OnEntry)
        throw Failure(QStringLiteral("There is no current entry."));
    return keys_[index_];
}

FieldValue SqliteRecordset::storedField(std::size_t field) const
{
    const CachedRow *read = nullptr;
    try {
        read = &currentRow(field);
    } catch (const SqliteFailure &failure) {
        throw Failure(capitalized(explained(failure)));
    }
    const CachedRow &row = *read;
    if (row.length[field] < 0)
        return std::nullopt;
    return textOfUtf8(pageText_.data() + row.offset[field], row.length[field]);
}

const SqliteRecordset::CachedRow &SqliteRecordset::currentRow(std::size_t field) const
{
    if (index_ < pageStart_ || index_ >= pageStart_ + pageRows_.size())
        startPage(index_);
    pageAsked_.set(field);
    if (!pageHas_[field])
        fetchFields(pageAsked_.count() > 1 ? ~pageHas_ : FieldSet().set(field));
    lastField_ = field; // only one that could be read carries the presence of later pages
    return pageRows_[index_ - pageStart_];
}

void SqliteRecordset::startPage(std::size_t index) const
{
    const bool walkingOn =
        !pageRows_.empty() && index == pageStart_ + pageRows_.size() && pageText_.size() <= kLongPageAfterText;
    const std::size_t start = walkingOn ? index : index - index % kPageSize;
    const std::size_t end = std::min(start + (walkingOn ? kWalkPageSize : kPageSize), keys_.size());
    // Only the keys are set: a field's offset and length are read once pageHas_ says it is fetched.
    pageRows_.resize(end - start);
    for (std::size_t i = start; i < end; ++i)
        pageRows_[i - start].id = keys_[i];
    pageText_.clear();
    pageHas_.reset();
    pageStart_ = start;
    fetchPresence();
}

void SqliteRecordset::fetchPresence() const
{
    // What the walk read of the last page comes with this one: one field for a search, so it
    // still scans one column, or all five for a walk that reads whole entries.
    const FieldSet fields = pageAsked_.count() > 1 ? FieldSet().set() : FieldSet().set(lastField_);
    pageAsked_.reset();
    fetchFields(fields);
    for (CachedRow &row : pageRows_)
        row.present = row.length[lastField_] != kGone;
}

bool SqliteRecordset::pageIsSorted() const
{
    const auto first = keys_.begin() + static_cast<std::ptrdiff_t>(pageStart_);
    return std::is_sorted(first, first + static_cast<std::ptrdiff_t>(pageRows_.size()));
}

void SqliteRecordset::fetchFields(FieldSet fields) const
{
    // One field is read through its own statement (column 1); more through the one of all five,
    // keeping only the columns asked for.
    const bool single = fields.count() == 1;
    std::size_t only = 0;
    while (single && !fields[only])
        ++only;
    for (CachedRow &row : pageRows_) {
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            if (fields[f])
                row.length[f] = kGone; // until the file shows the entry
        }
    }
    auto keepField = [this](CachedRow &row, std::size_t field, sqlite3_stmt *stmt, int column) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        if (!text && sqlite3_column_type(stmt, column) == SQLITE_NULL) {
            row.length[field] = kNull;
            return;
        }
        const int bytes = sqlite3_column_bytes(stmt, column);
        row.offset[field] = static_cast<std::uint32_t>(pageText_.size());
        row.length[field] = bytes;
        pageText_.append(text ? text : "", static_cast<std::size_t>(bytes));
    };
    auto keep = [&](std::size_t slot, sqlite3_stmt *stmt) {
        CachedRow &row = pageRows_[slot];
        if (single) {
            keepField(row, only, stmt, 1);
            return;
        }
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            if (fields[f])
                keepField(row, f, stmt, static_cast<int>(f) + 1);
        }
    };

    if (pageIsSorted()) {
        // One range scan for the whole page, merged with the keys (both ascending).
        Statement &range = single ? rangeStmt_[only] : rangeAllStmt_;
        range.reset();
        range.bindInt(1, pageRows_.front().id);
        range.bindInt(2, pageRows_.back().id);
        std::size_t slot = 0;
        while (range.step()) {
            const std::int64_t id = sqlite3_column_int64(range.get(), 0);
            while (slot < pageRows_.size() && pageRows_[slot].id < id)
                ++slot;
            if (slot < pageRows_.size() && pageRows_[slot].id == id)
                keep(slot, range.get());
        }
    } else {
        Statement &byKey = single ? keyStmt_[only] : keyAllStmt_;
        for (std::size_t slot = 0; slot < pageRows_.size(); ++slot) {
            byKey.reset();
            byKey.bindInt(1, pageRows_[slot].id);
            if (byKey.step())
                keep(slot, byKey.get());
            byKey.reset(); // a statement left open would hold a read lock on the file
        }
    }
    pageHas_ |= fields;
}

void SqliteRecordset::invalidatePage() const
{
    pageRows_.clear();
    pageText_.clear();
    pageHas_.reset();
    pageStart_ = 0;
}

void SqliteRecordset::setPendingText(std::size_t field, const QString &text)
{
    if (field >= kFieldCount || pending_ == EditMode::None)
        return;
    typed_[field] = true;
    typedText_[field] = text;
}

void SqliteRecordset::clearPending()
{
    pending_ = EditMode::None;
    typed_ = {};
    typedText_ = {};
    editBase_ = {};
}

void SqliteRecordset::storeBegunEntry()
{
    const bool anyTyped = std::find(typed_.begin(), typed_.end(), true) != typed_.end();
    if (!anyTyped) {
        const bool wasAdding = pending_ == EditMode::Adding;
        clearPending();
        if (wasAdding)
            notifyCurrentChanged(); // the boxes go back from the empty new entry
        return;
    }
    requireOpen();
    if (isReadOnly())
        throw Failure(QStringLiteral("The entry cannot be stored: %1 What you typed stays in the boxes.")
                          .arg(sentence(readOnlyWhy_)));
    Stored stored = Stored::AsTyped;
    try {
        Transaction transaction(db_.get(), QString());
        stored = writePending();
        // A new entry has no card: one a program from before cards left behind at a reused ID goes.
        if (pending_ == EditMode::Adding || stored == Stored::AsNewEntry)
            deleteSqliteCard(db_.get(), sqlite3_last_insert_rowid(db_.get()));
        transaction.commit();
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("The entry could not be stored: %1").arg(explained(failure)));
    }
    if (stored == Stored::AsNewEntry) {
        // The edited entry is no longer in the file; the cursor goes to it at its new place.
        const auto old = std::find(keys_.begin(), keys_.end(), editedKey_);
        if (old != keys_.end())
            keys_.erase(old);
    }
    if (pending_ == EditMode::Adding || stored == Stored::AsNewEntry) {
        keys_.push_back(sqlite3_last_insert_rowid(db_.get()));
        where_ = Where::OnEntry;
        index_ = keys_.size() - 1;
    }
    clearPending();
    invalidatePage();
    notifyCurrentChanged();
    if (stored == Stored::AsNewEntry)
        tell(QStringLiteral("Another copy of the program had deleted the entry you were editing. It was stored again, "
                            "with what you typed, as a new entry at the end of the address book."));
}

SqliteRecordset::Stored SqliteRecordset::writePending()
{
    if (pending_ == EditMode::Adding) {
        insertStmt_.reset();
        // A box left empty in a new entry stores the empty text.
        for (std::size_t f = 0; f < kFieldCount; ++f)
            insertStmt_.bindText(static_cast<int>(f) + 1, typed_[f] ? typedText_[f] : QString());
        insertStmt_.step();
        return Stored::AsTyped;
    }
    // The write lock is held from here to the commit, so what is read now is what the update
    // changes.
    rowStmt_.reset();
    rowStmt_.bindInt(1, editedKey_);
    if (!rowStmt_.step()) {
        rowStmt_.reset();
        // Deleted by another copy: the entry as shown here, with what was typed, comes back.
        insertStmt_.reset();
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            const FieldValue value = typed_[f] ? FieldValue(typedText_[f]) : editBase_[f];
            value ? insertStmt_.bindText(static_cast<int>(f) + 1, *value)
                  : insertStmt_.bindNull(static_cast<int>(f) + 1);
        }
        insertStmt_.step();
        return Stored::AsNewEntry;
    }
    EntryValues now;
    for (std::size_t f = 0; f < kFieldCount; ++f)
        now[f] = columnValue(rowStmt_.get(), static_cast<int>(f));
    rowStmt_.reset();
    QStringList changed;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (!typed_[f] || now[f] == editBase_[f])
            continue;
        changed << QStringLiteral("%1 now holds %2")
                       .arg(QLatin1String(kEntryFields[f].caption),
                            now[f] ? shownInMessage(*now[f]) : QStringLiteral("no value"));
        editBase_[f] = now[f]; // so that Done again stores the typed text over it
    }
    if (!changed.isEmpty())
        throw Failure(QStringLiteral("another copy of the program changed it since it was shown here: %1. What you "
                                     "typed stays in the boxes; Done stores it over that")
                          .arg(changed.join(QStringLiteral(", "))));
    updateStmt_.reset();
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const int column = static_cast<int>(2 * f) + 1;
        updateStmt_.bindInt(column, typed_[f] ? 1 : 0);
        updateStmt_.bindText(column + 1, typedText_[f]);
    }
    updateStmt_.bindInt(11, editedKey_);
    updateStmt_.step();
    return Stored::AsTyped;
}

void SqliteRecordset::close()
{
    if (!db_)
        return;
    storePending();
    rangeStmt_ = {};
    keyStmt_ = {};
    rangeAllStmt_ = {};
    keyAllStmt_ = {};
    versionStmt_ = {};
    rowStmt_ = {};
    insertStmt_ = {};
    updateStmt_ = {};
    deleteStmt_ = {};
    db_.reset();
}
