/*
 * Makes, finds, trims and reads the table that holds the cards. The functions given a connection
 * work inside whatever transaction the caller has begun, while readSqliteCards opens a connection
 * of its own and closes it on return. A book without the table counts as one with no cards.
 */
#include "records/sqlite/sqlite_cards.h"

#include "base/failure.h"
#include "records/sqlite/sqlite_connection.h"
#include "records/sqlite/sqlite_handle.h"
#include "records/stored_text.h"

#include <QFile>

void ensureSqliteCardTable(sqlite3 *db)
{
    execute(db, R"(CREATE TABLE IF NOT EXISTS "Address Cards" (ID INTEGER PRIMARY KEY, Card TEXT NOT NULL))",
            QStringLiteral("The table of cards could not be made"));
}

bool hasSqliteCardTable(sqlite3 *db)
{
    Statement look(db, R"(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'Address Cards')");
    return look.step();
}

void deleteSqliteCard(sqlite3 *db, std::int64_t id)
{
    // Preparing the DELETE would fail in a book without the table.
    if (!hasSqliteCardTable(db))
        return;
    Statement remove(db, R"(DELETE FROM "Address Cards" WHERE ID = ?1)");
    remove.bindInt(1, id);
    remove.step();
}

StoredCards readSqliteCards(const QString &name)
{
    StoredCards cards;
    try {
        const SqliteDb db = openSqlite(name, {SQLITE_OPEN_READONLY, StoredSql::Off});
        sqlite3 *raw = db.get();
        if (!hasSqliteCardTable(raw))
            return cards;
        Statement select(raw, R"(SELECT ID, Card FROM "Address Cards")");
        while (select.step()) {
            // The text is asked for before its length, as SQLite counts the bytes of the form it
            // last converted to.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 1));
            cards.emplace(sqlite3_column_int64(select.get(), 0),
                          textOfUtf8(text, sqlite3_column_bytes(select.get(), 1)));
        }
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("The cards of the address book %1 could not be read: %2")
                          .arg(quoted(name), failure.message()));
    }
    return cards;
}
