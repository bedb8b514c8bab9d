/*
 * Keeps the pairing row and the synced entries inside the book's own SQLite file, through the one
 * connection db_. pair() makes the tables and must have run on the book before the other writing
 * methods, while the reading ones check hasTables() and answer empty. pair() and
 * keepPairingOptions() each run a transaction of their own, which SQLite does not nest, so neither
 * may be called between beginBatch() and endBatch(). Failure messages take their opening words
 * from what().
 */
#include "sync/sqlite_sync_state.h"

#include "base/failure.h"
#include "records/sqlite/sqlite_connection.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kBusyTimeoutMs = 5000;

// The type is asked first, since it is no longer defined once a read has converted the value. The
// byte count is asked after the text, so that it is the length of the UTF-8 form. The text is
// copied because SQLite's pointer lasts only until the next step.
FieldValue columnValue(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

// A NULL column gives a null pointer and length 0, hence an empty array; callers cannot tell it
// from an empty text.
QByteArray columnBytes(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QByteArray(text, sqlite3_column_bytes(stmt, column));
}

} // namespace

SqliteSyncState::SqliteSyncState(const QString &name)
    : name_(name)
{
    // A directory is refused here too, as isFile() is false for it.
    if (!QFileInfo(name).isFile())
        throw Failure(QStringLiteral("the address book %1 does not exist").arg(quoted(name)));
    try {
        // Opened without SQLITE_OPEN_CREATE, so a file that vanishes after the check above is not
        // made anew.
        db_ = openSqlite(name, {SQLITE_OPEN_READWRITE, StoredSql::Off, std::chrono::milliseconds(kBusyTimeoutMs)});
    } catch (const SqliteFailure &failure) {
        throw Failure(QStringLiteral("%1: %2").arg(what(), failure.message()));
    }
    sqlite3 *raw = db_.get();
    // With FULL, SQLite syncs to disk at the critical moments of a commit, at the price of slower
    // writes.
    execute(raw, "PRAGMA synchronous=FULL", what());
}

QString SqliteSyncState::what() const
{
    return QStringLiteral("the sync state in %1 could not be kept").arg(quoted(name_));
}

bool SqliteSyncState::hasTables()
{
    // The count is 2 only when both tables are there; a book with just one of them counts as
    // having none.
    Statement query(db_.get(), "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                               "('Address Sync Pairing', 'Address Sync Entries')");
    query.step();
    return sqlite3_column_int(query.get(), 0) == 2;
}

void SqliteSyncState::makeTables()
{
    execute(db_.get(),
            "CREATE TABLE IF NOT EXISTS \"Address Sync Pairing\" ("
            " Collection TEXT NOT NULL, SyncToken TEXT NOT NULL DEFAULT '');"
            "CREATE TABLE IF NOT EXISTS \"Address Sync Entries\" ("
            " Href TEXT PRIMARY KEY, ID INTEGER UNIQUE, ETag TEXT NOT NULL, Card TEXT NOT NULL,"
            " FirstName TEXT, LastName TEXT, Address TEXT, City TEXT, StateOrProvince TEXT)",
            what());
}

std::optional<SyncPairing> SqliteSyncState::pairing()
{
    if (!hasTables())
        return std::nullopt;
    Statement query(db_.get(), "SELECT Collection, SyncToken FROM \"Address Sync Pairing\" LIMIT 1");
    if (!query.step())
        return std::nullopt;
    // Collection is read without a fallback because the table declares it NOT NULL.
    return SyncPairing{*columnValue(query.get(), 0), columnValue(query.get(), 1).value_or(QString())};
}

void SqliteSyncState::pair(const QString &collection)
{
    makeTables();
    // IMMEDIATE takes the write lock at once, so another writer is met here, before anything is
    // deleted, and not halfway through.
    execute(db_.get(), "BEGIN IMMEDIATE", what());
    try {
        execute(db_.get(), "DELETE FROM \"Address Sync Pairing\"; DELETE FROM \"Address Sync Entries\"", what());
        // SyncToken is left to its default, the empty text. Option columns, where the table has
        // them, fall back to NULL and 0, so the former pairing's options do not carry over.
        Statement insert(db_.get(), "INSERT INTO \"Address Sync Pairing\" (Collection) VALUES (?1)");
        insert.bindText(1, collection);
        insert.step();
        execute(db_.get(), "COMMIT", what());
    } catch (...) {
        // Called directly with its result ignored: SQLite may already have rolled back by itself,
        // and an error from this must not replace the failure being rethrown.
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteSyncState::setSyncToken(const QString &token)
{
    // No WHERE is needed, as pair() leaves one row; without a pairing no row changes.
    Statement update(db_.get(), "UPDATE \"Address Sync Pairing\" SET SyncToken = ?1");
    update.bindText(1, token);
    update.step();
}

std::vector<SyncedEntry> SqliteSyncState::entries()
{
    std::vector<SyncedEntry> rows;
    if (!hasTables())
        return rows;
    Statement query(db_.get(), "SELECT Href, ID, ETag, Card, FirstName, LastName, Address, City, StateOrProvince "
                               "FROM \"Address Sync Entries\"");
    while (query.step()) {
        SyncedEntry row;
        row.href = *columnValue(query.get(), 0);
        if (sqlite3_column_type(query.get(), 1) != SQLITE_NULL)
            row.id = sqlite3_column_int64(query.get(), 1);
        row.etag = columnValue(query.get(), 2).value_or(QString());
        row.card = columnBytes(query.get(), 3);
        // Fields start at column 4 of the SELECT, so its last five names must stay in field order:
        // i = 4 reads column 8, StateOrProvince.
        for (std::size_t i = 0; i < kFieldCount; ++i)
            row.fields[i] = columnValue(query.get(), static_cast<int>(4 + i));
        rows.push_back(std::move(row));
    }
    return rows;
}

void SqliteSyncState::put(const SyncedEntry &entry)
{
    // OR REPLACE removes each row that clashes on Href or on ID before it inserts. With /a holding
    // 7 and /b holding 9, putting /b with 7 removes both and leaves one row, /b with 7. Rows whose
    // ID is NULL do not clash with each other.
    Statement insert(db_.get(),
                     "INSERT OR REPLACE INTO \"Address Sync Entries\" (Href, ID, ETag, Card, FirstName, "
                     "LastName, Address, City, StateOrProvince) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    insert.bindText(1, entry.href);
    if (entry.id)
        insert.bindInt(2, *entry.id);
    else
        insert.bindNull(2);
    insert.bindText(3, entry.etag);
    insert.bindText(4, QString::fromUtf8(entry.card));
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        // Parameters count from 1 and the first four are taken, so the fields fill ?5 to ?9.
        const int index = static_cast<int>(5 + i);
        if (entry.fields[i])
            insert.bindText(index, *entry.fields[i]);
        else
            insert.bindNull(index);
    }
    insert.step();
}

void SqliteSyncState::remove(const QString &href)
{
    Statement erase(db_.get(), "DELETE FROM \"Address Sync Entries\" WHERE Href = ?1");
    erase.bindText(1, href);
    erase.step();
}

void SqliteSyncState::beginBatch()
{
    // On a book without the tables no transaction is opened, and endBatch() finds nothing to
    // commit.
    if (hasTables())
        execute(db_.get(), "BEGIN IMMEDIATE", what());
}

void SqliteSyncState::endBatch()
{
    // SQLite itself is asked whether a transaction is open: autocommit is off only inside one. A
    // batch that SQLite has already rolled back after an error is thus not committed again, which
    // would fail.
    if (!sqlite3_get_autocommit(db_.get()))
        execute(db_.get(), "COMMIT", what());
}

// The options' columns came after the pairing table: a book paired before has none until the
// first options are kept (added then, so an older tool still reads and writes the table).
bool SqliteSyncState::hasOptionColumns()
{
    Statement query(db_.get(), "SELECT count(*) FROM pragma_table_info('Address Sync Pairing') WHERE name = "
                               "'CaCertificates'");
    query.step();
    return sqlite3_column_int(query.get(), 0) == 1;
}

PairingOptions SqliteSyncState::pairingOptions()
{
    PairingOptions options;
    // Checked first because a SELECT naming missing columns could not even be prepared.
    if (!hasTables() || !hasOptionColumns())
        return options;
    Statement query(db_.get(), "SELECT User, CaFile, CaCertificates, InsecureHttp, CollectionName FROM "
                               "\"Address Sync Pairing\" LIMIT 1");
    if (!query.step())
        return options;
    options.user = columnValue(query.get(), 0).value_or(QString());
    options.caFile = columnValue(query.get(), 1).value_or(QString());
    options.caCertificates = columnBytes(query.get(), 2);
    options.insecureHttp = sqlite3_column_int(query.get(), 3) != 0;
    options.collectionName = columnValue(query.get(), 4).value_or(QString());
    return options;
}

void SqliteSyncState::keepPairingOptions(const PairingOptions &options)
{
    // The columns come all at once or not at all: a sync killed between two of them would leave
    // a table the next one cannot read.
    execute(db_.get(), "BEGIN IMMEDIATE", what());
    try {
        // Asked inside the transaction, under the write lock, so no other connection can add the
        // columns between this check and the ALTERs. SQLite's ADD COLUMN has no IF NOT EXISTS, so
        // a repeat would fail. InsecureHttp needs its default because a NOT NULL column cannot be
        // added without one.
        if (!hasOptionColumns())
            execute(db_.get(),
                    "ALTER TABLE \"Address Sync Pairing\" ADD COLUMN User TEXT;"
                    "ALTER TABLE \"Address Sync Pairing\" ADD COLUMN CaFile TEXT;"
                    "ALTER TABLE \"Address Sync Pairing\" ADD COLUMN CaCertificates TEXT;"
                    "ALTER TABLE \"Address Sync Pairing\" ADD COLUMN InsecureHttp INTEGER NOT NULL DEFAULT 0;"
                    "ALTER TABLE \"Address Sync Pairing\" ADD COLUMN CollectionName TEXT",
                    what());
        // Runs after the columns exist, since its UPDATE names them, and before the COMMIT, so
        // that columns and values are stored together.
        writeOptions(options);
        execute(db_.get(), "COMMIT", what());
    } catch (...) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Overwrites all five options of the pairing row, so the caller passes the complete set; an option
// left at its default replaces the stored one.
void SqliteSyncState::writeOptions(const PairingOptions &options)
{
    Statement update(db_.get(), "UPDATE \"Address Sync Pairing\" SET User = ?1, CaFile = ?2, CaCertificates = ?3, "
                                "InsecureHttp = ?4, CollectionName = ?5");
    update.bindText(1, options.user);
    update.bindText(2, options.caFile);
    update.bindText(3, QString::fromUtf8(options.caCertificates));
    update.bindInt(4, options.insecureHttp ? 1 : 0);
    update.bindText(5, options.collectionName);
    update.step();
}
