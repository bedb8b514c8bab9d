/*
 * Makes the table of cards when a store needs it, and reads all cards keyed by the ID of their
 * entry. Reading opens a connection of its own and does not create the table, so a book without
 * one gives an empty result.
 */
#include "records/postgres/pg_cards.h"

#include "base/failure.h"
#include "records/book_name.h"
#include "records/postgres/pg_connection.h"

void ensurePgCardTable(PGconn *conn)
{
    pgExec(conn, R"(CREATE TABLE IF NOT EXISTS "Address Cards" (
                      "ID" bigint PRIMARY KEY REFERENCES "Addresses" ON DELETE CASCADE,
                      "Card" text NOT NULL))");
}

StoredCards readPgCards(const QString &uri)
{
    const QString shownName = shownBookName(uri);
    StoredCards cards;
    try {
        PgConn conn = connectToBook(uri);
        if (PQstatus(conn.get()) != CONNECTION_OK)
            throw Failure(pgError(conn.get()));
        // to_regclass gives NULL for a name it does not find, where a plain SELECT from the table
        // would fail. The inner double quotes keep the name's capitals and space.
        PgResult found = pgExec(conn.get(), R"(SELECT to_regclass('"Address Cards"') IS NOT NULL)");
        if (*pgText(found.get(), 0, 0) != QLatin1String("t"))
            return cards;
        PgResult rows = pgExec(conn.get(), R"(SELECT "ID", "Card" FROM "Address Cards")");
        for (int row = 0; row < PQntuples(rows.get()); ++row)
            cards.emplace(pgText(rows.get(), row, 0)->toLongLong(), pgText(rows.get(), row, 1).value_or(QString()));
    } catch (const Failure &failure) {
        // pgExec's reasons for a refused statement come without a closing full stop, so it is
        // added here.
        throw Failure(QStringLiteral("The cards of the address book %1 could not be read: %2.")
                          .arg(quoted(shownName), failure.message()));
    }
    return cards;
}
