/*
 * Stores one pairing row and one row per synced href through libpq, on the single connection
 * conn_. pair() makes the tables and must have run on the book before setSyncToken(), put(),
 * remove() or keepPairingOptions(), which use them without looking; the reading methods look first
 * and answer empty. beginBatch() and endBatch() put the writes between them in one transaction,
 * and inBatch_ tells whether one was begun.
 */
#include "sync/pg_sync_state.h"

#include "base/failure.h"
#include "records/book_name.h"

namespace {

QByteArray bytes(const QString &text)
{
    return text.toUtf8();
}

// Keeps Null apart from the empty text: a field without a value stays without one instead of
// becoming ''.
std::optional<QByteArray> field(const FieldValue &value)
{
    return value ? std::optional<QByteArray>(value->toUtf8()) : std::nullopt;
}

} // namespace

PgSyncState::PgSyncState(const QString &uri)
    : conn_(connectToBook(uri))
{
    if (PQstatus(conn_.get()) != CONNECTION_OK)
        throw Failure(QStringLiteral("the sync state in %1 could not be kept: %2")
                          .arg(quoted(shownBookName(uri)), pgError(conn_.get())));
    // CREATE TABLE and ADD COLUMN with IF NOT EXISTS send a notice when there is nothing to do;
    // this level holds those back.
    pgExec(conn_.get(), "SET client_min_messages = warning");
}

bool PgSyncState::hasTables()
{
    // to_regclass gives NULL for an unknown name where a plain query would fail. The inner double
    // quotes keep the capitals and spaces of the names.
    const PgResult result = pgExec(conn_.get(), "SELECT to_regclass('\"Address Sync Pairing\"') IS NOT NULL AND "
                                                "to_regclass('\"Address Sync Entries\"') IS NOT NULL");
    return pgText(result.get(), 0, 0) == QStringLiteral("t");
}

void PgSyncState::makeTables()
{
    pgExec(conn_.get(), "CREATE TABLE IF NOT EXISTS \"Address Sync Pairing\" ("
                        " \"Collection\" text NOT NULL, \"SyncToken\" text NOT NULL DEFAULT '')");
    // "Href" is the key that put() resolves conflicts on. "ID" is unique but may be NULL, and
    // NULLs do not clash, so several rows can be without an entry.
    pgExec(conn_.get(),
           "CREATE TABLE IF NOT EXISTS \"Address Sync Entries\" ("
           " \"Href\" text PRIMARY KEY, \"ID\" bigint UNIQUE, \"ETag\" text NOT NULL, \"Card\" text NOT NULL,"
           " \"FirstName\" text, \"LastName\" text, \"Address\" text, \"City\" text, \"StateOrProvince\" text)");
}

std::optional<SyncPairing> PgSyncState::pairing()
{
    if (!hasTables())
        return std::nullopt;
    const PgResult result =
        pgExec(conn_.get(), "SELECT \"Collection\", \"SyncToken\" FROM \"Address Sync Pairing\" LIMIT 1");
    if (PQntuples(result.get()) == 0)
        return std::nullopt;
    return SyncPairing{pgText(result.get(), 0, 0).value_or(QString()), pgText(result.get(), 0, 1).value_or(QString())};
}

void PgSyncState::pair(const QString &collection)
{
    // Made before the transaction begins: if a later step fails, the tables stay, and an empty
    // pairing table reads as not paired.
    makeTables();
    pgExec(conn_.get(), "BEGIN");
    try {
        pgExec(conn_.get(), "DELETE FROM \"Address Sync Pairing\"");
        pgExec(conn_.get(), "DELETE FROM \"Address Sync Entries\"");
        // Columns not named here take their defaults: the sync token starts empty, and options
        // kept with the former pairing are gone until keepPairingOptions() runs again.
        pgExec(conn_.get(), "INSERT INTO \"Address Sync Pairing\" (\"Collection\") VALUES ($1)", {bytes(collection)});
        pgExec(conn_.get(), "COMMIT");
    } catch (...) {
        // Plain PQexec, whose result is only held to be freed: a ROLLBACK that fails throws
        // nothing, so the caller gets the first failure.
        PgResult ended(PQexec(conn_.get(), "ROLLBACK"));
        throw;
    }
}

void PgSyncState::setSyncToken(const QString &token)
{
    // Needs no WHERE, since pair() leaves a single row. On a table without a pairing it changes
    // nothing.
    pgExec(conn_.get(), "UPDATE \"Address Sync Pairing\" SET \"SyncToken\" = $1", {bytes(token)});
}

std::vector<SyncedEntry> PgSyncState::entries()
{
    std::vector<SyncedEntry> rows;
    if (!hasTables())
        return rows;
    const PgResult result =
        pgExec(conn_.get(), "SELECT \"Href\", \"ID\", \"ETag\", \"Card\", \"FirstName\", \"LastName\", "
                            "\"Address\", \"City\", \"StateOrProvince\" FROM \"Address Sync Entries\"");
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        SyncedEntry row;
        row.href = pgText(result.get(), r, 0).value_or(QString());
        if (const auto id = pgText(result.get(), r, 1))
            row.id = id->toLongLong();
        row.etag = pgText(result.get(), r, 2).value_or(QString());
        row.card = pgText(result.get(), r, 3).value_or(QString()).toUtf8();
        // The SELECT's column order must follow the field order: i = 0 reads column 4, FirstName,
        // and i = 4 reads column 8, StateOrProvince.
        for (std::size_t i = 0; i < kFieldCount; ++i)
            row.fields[i] = pgText(result.get(), r, static_cast<int>(4 + i));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Inserts or updates by href. The DELETE has to come first because ON CONFLICT covers "Href" only,
// and a second row with the same "ID" would break the UNIQUE rule. With 7 stored under /a, putting
// 7 under /b removes /a, then writes /b. An entry without an id removes no row, as a comparison
// with NULL is not true.
void PgSyncState::put(const SyncedEntry &entry)
{
    const std::optional<QByteArray> id =
        entry.id ? std::optional<QByteArray>(QByteArray::number(static_cast<qlonglong>(*entry.id))) : std::nullopt;
    // One row per entry, as per href: another href that named this entry goes.
    pgExec(conn_.get(), "DELETE FROM \"Address Sync Entries\" WHERE \"ID\" = $1 AND \"Href\" <> $2",
           {id, bytes(entry.href)});
    pgExec(
        conn_.get(),
        "INSERT INTO \"Address Sync Entries\" (\"Href\", \"ID\", \"ETag\", \"Card\", \"FirstName\", \"LastName\", "
        "\"Address\", \"City\", \"StateOrProvince\") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
        "ON CONFLICT (\"Href\") DO UPDATE SET \"ID\" = EXCLUDED.\"ID\", \"ETag\" = EXCLUDED.\"ETag\", "
        "\"Card\" = EXCLUDED.\"Card\", \"FirstName\" = EXCLUDED.\"FirstName\", \"LastName\" = EXCLUDED.\"LastName\", "
        "\"Address\" = EXCLUDED.\"Address\", \"City\" = EXCLUDED.\"City\", "
        "\"StateOrProvince\" = EXCLUDED.\"StateOrProvince\"",
        {bytes(entry.href), id, bytes(entry.etag), entry.card, field(entry.fields[0]), field(entry.fields[1]),
         field(entry.fields[2]), field(entry.fields[3]), field(entry.fields[4])});
}

void PgSyncState::remove(const QString &href)
{
    pgExec(conn_.get(), "DELETE FROM \"Address Sync Entries\" WHERE \"Href\" = $1", {bytes(href)});
}

// Without the tables no transaction starts, and endBatch() then does nothing. pair() runs its own
// BEGIN and COMMIT, so it belongs outside a batch: its COMMIT would end the batch early.
void PgSyncState::beginBatch()
{
    if (hasTables()) {
        pgExec(conn_.get(), "BEGIN");
        inBatch_ = true;
    }
}

void PgSyncState::endBatch()
{
    // The flag is cleared before the COMMIT runs, so a second call, even after a failed COMMIT,
    // sends nothing.
    if (std::exchange(inBatch_, false))
        pgExec(conn_.get(), "COMMIT");
}

// The options' columns came after the pairing table: added by the first options kept.
bool PgSyncState::hasOptionColumns()
{
    // One column answers for all five, because keepPairingOptions() adds them in a single
    // statement.
    const PgResult result = pgExec(conn_.get(), "SELECT count(*) FROM information_schema.columns WHERE table_name = "
                                                "'Address Sync Pairing' AND column_name = 'CaCertificates' AND "
                                                "table_schema = current_schema()");
    return pgText(result.get(), 0, 0) == QStringLiteral("1");
}

PairingOptions PgSyncState::pairingOptions()
{
    PairingOptions options;
    // The columns are checked before the SELECT, which would fail on a name the table does not
    // have.
    if (!hasTables() || !hasOptionColumns())
        return options;
    const PgResult result = pgExec(conn_.get(), "SELECT \"User\", \"CaFile\", \"CaCertificates\", \"InsecureHttp\", "
                                                "\"CollectionName\" FROM \"Address Sync Pairing\" LIMIT 1");
    if (PQntuples(result.get()) == 0)
        return options;
    options.user = pgText(result.get(), 0, 0).value_or(QString());
    options.caFile = pgText(result.get(), 0, 1).value_or(QString());
    options.caCertificates = pgText(result.get(), 0, 2).value_or(QString()).toUtf8();
    options.insecureHttp = pgText(result.get(), 0, 3) == QStringLiteral("t");
    options.collectionName = pgText(result.get(), 0, 4).value_or(QString());
    return options;
}

void PgSyncState::keepPairingOptions(const PairingOptions &options)
{
    // A single ALTER TABLE adds all the columns or none, which hasOptionColumns() relies on. IF
    // NOT EXISTS lets it run again at each call.
    pgExec(conn_.get(), "ALTER TABLE \"Address Sync Pairing\" ADD COLUMN IF NOT EXISTS \"User\" text,"
                        " ADD COLUMN IF NOT EXISTS \"CaFile\" text, ADD COLUMN IF NOT EXISTS \"CaCertificates\" text,"
                        " ADD COLUMN IF NOT EXISTS \"InsecureHttp\" boolean NOT NULL DEFAULT false,"
                        " ADD COLUMN IF NOT EXISTS \"CollectionName\" text");
    // The flag goes as the text true or false and is cast by the server. The row to update must
    // exist already, so pair() comes first.
    pgExec(conn_.get(),
           "UPDATE \"Address Sync Pairing\" SET \"User\" = $1, \"CaFile\" = $2, \"CaCertificates\" = $3,"
           " \"InsecureHttp\" = $4::boolean, \"CollectionName\" = $5",
           {bytes(options.user), bytes(options.caFile), options.caCertificates,
            QByteArray(options.insecureHttp ? "true" : "false"), bytes(options.collectionName)});
}
