#include "records/sqlite/sqlite_recordset.h"

#include "base/failure.h"
#include "records/sqlite/sqlite_transaction.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kPageSize = 512;
constexpr int kBusyTimeoutMs = 5000;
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

void configure(sqlite3 *db)
{
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

SqliteDb openConnection(const QString &name, int flags)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(name).constData(), &raw,
                                   flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK)
        throw Failure(
            QStringLiteral("The address book %1 could not be opened: %2.").arg(quoted(name), sqliteError(raw)));
    configure(raw);
    return db;
}

// True when `sql` compiles against the file's schema; otherwise `reason` says why not.
bool compiles(sqlite3 *db, const char *sql, QString &reason)
{
    sqlite3_stmt *stmt = nullptr;
    const bool ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK;
    if (!ok)
        reason = sqliteError(db);
    sqlite3_finalize(stmt);
    return ok;
}

} // namespace

void SqliteRecordset::createSchema(sqlite3 *db)
{
    const QString what = QStringLiteral("The new address book could not be created");
    Transaction transaction(db, what);
    execute(db, kSchema, what);
    transaction.commit();
}

std::unique_ptr<SqliteRecordset> SqliteRecordset::open(const QString &databaseName)
{
    if (databaseName.isEmpty())
        throw Failure(QStringLiteral("No address book was named: the database name is empty."));
    const QFileInfo info(databaseName);
    if (info.isDir())
        throw Failure(notABook(databaseName, QStringLiteral("it is a folder")));

    if (!info.exists()) {
        SqliteDb db = openConnection(databaseName, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        try {
            execute(db.get(), "PRAGMA journal_mode=DELETE",
                    QStringLiteral("The new address book could not be created"));
            createSchema(db.get());
        } catch (const Failure &) {
            db.reset();
            QFile::remove(databaseName); // only ever a file we have just made
            throw;
        }
        auto rs = std::unique_ptr<SqliteRecordset>(new SqliteRecordset(std::move(db), databaseName, false));
        rs->loadKeys();
        return rs;
    }

    checkSqliteHeader(databaseName);
    const bool readOnly = isReadOnlyFile(databaseName);
    SqliteDb db = openConnection(databaseName, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    QString reason;
    if (!compiles(db.get(),
                  R"(SELECT ID, FirstName, LastName, Address, City, StateOrProvince FROM "Addresses Query" LIMIT 0)",
                  reason)
        || !compiles(db.get(), "SELECT ID, FirstName, LastName, Address, City, StateOrProvince FROM Addresses LIMIT 0",
                     reason))
        throw Failure(notABook(databaseName, reason));
    if (!readOnly)
        execute(db.get(), "PRAGMA journal_mode=DELETE",
                QStringLiteral("The address book %1 could not be opened").arg(quoted(databaseName)));
    auto rs = std::unique_ptr<SqliteRecordset>(new SqliteRecordset(std::move(db), databaseName, readOnly));
    rs->loadKeys();
    return rs;
}

std::unique_ptr<SqliteRecordset> SqliteRecordset::readOnlyOver(SqliteDb db, QString name)
{
    configure(db.get());
    execute(db.get(), "PRAGMA query_only=1", QStringLiteral("The address book could not be opened"));
    auto rs = std::unique_ptr<SqliteRecordset>(new SqliteRecordset(std::move(db), std::move(name), true));
    rs->loadKeys();
    return rs;
}

SqliteRecordset::SqliteRecordset(SqliteDb db, QString name, bool readOnly)
    : db_(std::move(db))
    , name_(std::move(name))
    , readOnly_(readOnly)
{
    // A committed entry must survive a crash or a power cut.
    execute(db_.get(), "PRAGMA synchronous=FULL", QStringLiteral("The address book could not be opened"));
    prepareStatements();
}

SqliteRecordset::~SqliteRecordset() = default;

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
    return settings;
}

void SqliteRecordset::prepareStatements()
{
    sqlite3 *db = db_.get();
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        // Column names come from the fixed field table, never from input.
        const std::string column = kEntryFields[f].dataField;
        rangeStmt_[f] =
            Statement(db, ("SELECT ID, " + column + " FROM Addresses WHERE ID BETWEEN ?1 AND ?2 ORDER BY ID").c_str());
        keyStmt_[f] = Statement(db, ("SELECT ID, " + column + " FROM Addresses WHERE ID = ?1").c_str());
    }
    if (readOnly_)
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

void SqliteRecordset::loadKeys()
{
    Statement keys(db_.get(), R"(SELECT ID FROM "Addresses Query")");
    keys_.clear();
    while (keys.step())
        keys_.push_back(sqlite3_column_int64(keys.get(), 0));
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
    if (keys_.empty())
        throw Failure(QStringLiteral("The address book has no entries."));
    moveTo(Where::OnEntry, 0);
}

void SqliteRecordset::MoveLast()
{
    requireOpen();
    storePending();
    if (keys_.empty())
        throw Failure(QStringLiteral("The address book has no entries."));
    moveTo(Where::OnEntry, keys_.size() - 1);
}

void SqliteRecordset::MoveNext()
{
    requireOpen();
    storePending();
    const std::size_t n = keys_.size();
    switch (where_) {
    case Where::BeforeFirst:
        n == 0 ? moveTo(Where::AfterLast) : moveTo(Where::OnEntry, 0);
        break;
    case Where::OnEntry:
        index_ + 1 < n ? moveTo(Where::OnEntry, index_ + 1) : moveTo(Where::AfterLast);
        break;
    case Where::OnDeleted:
        index_ < n ? moveTo(Where::OnEntry, index_) : moveTo(Where::AfterLast);
        break;
    case Where::AfterLast:
        throw Failure(QStringLiteral("There is no entry after the end of the address book."));
    }
}

void SqliteRecordset::MovePrevious()
{
    requireOpen();
    storePending();
    const std::size_t n = keys_.size();
    switch (where_) {
    case Where::AfterLast:
        if (n > 0)
            moveTo(Where::OnEntry, n - 1);
        break;
    case Where::OnEntry:
    case Where::OnDeleted:
        index_ > 0 ? moveTo(Where::OnEntry, index_ - 1) : moveTo(Where::BeforeFirst);
        break;
    case Where::BeforeFirst:
        if (n > 0)
            throw Failure(QStringLiteral("There is no entry before the start of the address book."));
        break;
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
    if (currentIsGone())
        throw Failure(QStringLiteral("This entry was deleted by another copy of the program."));
    for (std::size_t i = 0; i < kFieldCount; ++i)
        editBase_[i] = storedField(i);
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
    if (readOnly_)
        throw Failure(
            QStringLiteral("The entry cannot be deleted: the address book %1 is open read-only.").arg(quoted(name_)));
    const std::int64_t key = keys_[index_];
    try {
        Transaction transaction(db_.get(), QString());
        deleteStmt_.reset();
        deleteStmt_.bindInt(1, key);
        deleteStmt_.step();
        transaction.commit();
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("The entry could not be deleted: %1").arg(sentence(failure.message())));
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
    if (currentRow(*field).length[*field] == kGone)
        throw Failure(QStringLiteral("This entry was deleted by another copy of the program."));
    return storedField(*field);
}

FieldValue SqliteRecordset::storedField(std::size_t field) const
{
    const CachedRow &row = currentRow(field);
    if (row.length[field] < 0)
        return std::nullopt;
    return textOfUtf8(pageText_.data() + row.offset[field], row.length[field]);
}

bool SqliteRecordset::currentIsGone() const
{
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (currentRow(f).length[f] == kGone)
            return true;
    }
    return false;
}

const SqliteRecordset::CachedRow &SqliteRecordset::currentRow(std::size_t field) const
{
    if (index_ < pageStart_ || index_ >= pageStart_ + pageRows_.size())
        startPage(index_);
    if (!pageHas_[field])
        fetchField(field);
    return pageRows_[index_ - pageStart_];
}

void SqliteRecordset::startPage(std::size_t index) const
{
    const std::size_t start = index - index % kPageSize;
    const std::size_t end = std::min(start + kPageSize, keys_.size());
    pageRows_.assign(end - start, CachedRow{});
    for (std::size_t i = start; i < end; ++i)
        pageRows_[i - start].id = keys_[i];
    pageText_.clear();
    pageHas_ = {};
    pageStart_ = start;
}

void SqliteRecordset::fetchField(std::size_t field) const
{
    for (CachedRow &row : pageRows_)
        row.length[field] = kGone; // until the file shows the entry
    auto keep = [this, field](std::size_t slot, sqlite3_stmt *stmt) {
        CachedRow &row = pageRows_[slot];
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
        if (!text && sqlite3_column_type(stmt, 1) == SQLITE_NULL) {
            row.length[field] = kNull;
            return;
        }
        const int bytes = sqlite3_column_bytes(stmt, 1);
        row.offset[field] = static_cast<std::uint32_t>(pageText_.size());
        row.length[field] = bytes;
        pageText_.append(text ? text : "", static_cast<std::size_t>(bytes));
    };

    const auto first = keys_.begin() + static_cast<std::ptrdiff_t>(pageStart_);
    if (std::is_sorted(first, first + static_cast<std::ptrdiff_t>(pageRows_.size()))) {
        // One range scan for the whole page, merged with the keys (both ascending).
        Statement &range = rangeStmt_[field];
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
        Statement &byKey = keyStmt_[field];
        for (std::size_t slot = 0; slot < pageRows_.size(); ++slot) {
            byKey.reset();
            byKey.bindInt(1, pageRows_[slot].id);
            if (byKey.step())
                keep(slot, byKey.get());
        }
    }
    pageHas_[field] = true;
}

void SqliteRecordset::invalidatePage() const
{
    pageRows_.clear();
    pageText_.clear();
    pageHas_ = {};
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

void SqliteRecordset::storePending()
{
    if (pending_ == EditMode::None)
        return;
    const bool anyTyped = std::find(typed_.begin(), typed_.end(), true) != typed_.end();
    if (!anyTyped) {
        const bool wasAdding = pending_ == EditMode::Adding;
        clearPending();
        if (wasAdding)
            notifyCurrentChanged(); // the boxes go back from the empty new entry
        return;
    }
    requireOpen();
    if (readOnly_)
        throw Failure(
            QStringLiteral("The entry cannot be stored: the address book %1 is open read-only.").arg(quoted(name_)));
    try {
        Transaction transaction(db_.get(), QString());
        writePending();
        transaction.commit();
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("The entry could not be stored: %1").arg(sentence(failure.message())));
    }
    if (pending_ == EditMode::Adding) {
        keys_.push_back(sqlite3_last_insert_rowid(db_.get()));
        where_ = Where::OnEntry;
        index_ = keys_.size() - 1;
    }
    clearPending();
    invalidatePage();
    notifyCurrentChanged();
}

void SqliteRecordset::writePending()
{
    if (pending_ == EditMode::Adding) {
        insertStmt_.reset();
        // A box left empty in a new entry stores the empty text.
        for (std::size_t f = 0; f < kFieldCount; ++f)
            insertStmt_.bindText(static_cast<int>(f) + 1, typed_[f] ? typedText_[f] : QString());
        insertStmt_.step();
        return;
    }
    updateStmt_.reset();
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const int column = static_cast<int>(2 * f) + 1;
        updateStmt_.bindInt(column, typed_[f] ? 1 : 0);
        updateStmt_.bindText(column + 1, typedText_[f]);
    }
    updateStmt_.bindInt(11, editedKey_);
    updateStmt_.step();
    if (sqlite3_changes(db_.get()) != 1)
        throw Failure(QStringLiteral("this entry was deleted by another copy of the program"));
}

void SqliteRecordset::close()
{
    if (!db_)
        return;
    storePending();
    rangeStmt_ = {};
    keyStmt_ = {};
    insertStmt_ = {};
    updateStmt_ = {};
    deleteStmt_ = {};
    db_.reset();
}
