/*
 * Stores imported or copied entries and their cards into a book on a PostgreSQL server. A writer
 * comes only from open, which refuses a failed connection and a read-only book before any store is
 * tried. append and replaceCards each run in one transaction and turn a Failure from inside it
 * into a message that names the book; insertAll and insertCards open none of their own and rely on
 * append's. Cards refer to entries by the IDs the server gives out, so a batch's entries go in
 * before its cards.
 */
#include "records/postgres/pg_book_writer.h"

#include "base/failure.h"
#include "records/book_name.h"
#include "records/postgres/pg_book_schema.h"
#include "records/postgres/pg_cards.h"
#include "records/postgres/pg_refusal.h"
#include "records/postgres/pg_transaction.h"

namespace {

// Rows per INSERT: five parameters each, well below the protocol's 65535.
constexpr std::size_t kRowsPerInsert = 1000;

// libpq's reasons come without a full stop, and the messages below go on with "Nothing was
// stored." right after the reason.
QString sentence(const QString &reason)
{
    return reason.endsWith(u'.') ? reason : reason + u'.';
}

} // namespace

std::unique_ptr<PgBookWriter> PgBookWriter::open(const QString &uri)
{
    const QString shownName = shownBookName(uri);
    PgConn conn = connectToBook(uri);
    // connectToBook hands back a connection even when it failed, so the status is checked before
    // any statement goes out.
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw Failure(connectionRefused(shownName, conn.get()));
    const PgBookSchema schema = prepareBookSchema(conn.get(), shownName);
    if (schema.readOnly)
        throw Failure(QStringLiteral("The address book %1 is open read-only, %2: entries cannot be stored into it.")
                          .arg(quoted(shownName), schema.readOnlyReason));
    return std::unique_ptr<PgBookWriter>(new PgBookWriter(std::move(conn), shownName));
}

PgBookWriter::PgBookWriter(PgConn conn, QString shownName)
    : conn_(std::move(conn))
    , shownName_(std::move(shownName))
{
}

void PgBookWriter::append(const std::vector<Utf8Entry> &entries, const EntryCards &cards, Into into)
{
    try {
        // The card table, the look for entries and all batches share this transaction, so a
        // failure in a late batch leaves no earlier rows behind.
        PgTransaction transaction(conn_.get());
        insertAll(entries, cards, into);
        transaction.commit();
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("The address book %1 took no entries: %2 Nothing was stored.")
                          .arg(quoted(shownName_), sentence(failure.message())));
    }
}

void PgBookWriter::insertAll(const std::vector<Utf8Entry> &entries, const EntryCards &cards, Into into)
{
    // Decides both whether the card table is made and whether the new IDs are asked back: a store
    // without cards needs neither.
    const bool anyCard =
        std::any_of(cards.begin(), cards.end(), [](const std::optional<QString> &card) { return card.has_value(); });
    if (anyCard)
        ensurePgCardTable(conn_.get());
    if (into == Into::EmptyBook) {
        // No other user can add an entry between the look and the copy.
        pgExec(conn_.get(), R"(LOCK TABLE "Addresses" IN SHARE ROW EXCLUSIVE MODE)");
        PgResult any = pgExec(conn_.get(), R"(SELECT EXISTS (SELECT 1 FROM "Addresses"))");
        if (*pgText(any.get(), 0, 0) == QLatin1String("t"))
            throw Failure(QStringLiteral("it already holds entries, and only a new or empty book is filled"));
    }
    // With 2500 entries the batches are 0 to 999, 1000 to 1999 and 2000 to 2499, each its own
    // statement.
    for (std::size_t first = 0; first < entries.size(); first += kRowsPerInsert) {
        const std::size_t end = std::min(first + kRowsPerInsert, entries.size());
        QByteArray sql =
            R"(INSERT INTO "Addresses" ("FirstName", "LastName", "Address", "City", "StateOrProvince") VALUES )";
        PgParams params;
        params.reserve((end - first) * kFieldCount);
        for (std::size_t e = first; e < end; ++e) {
            sql += e == first ? "(" : ", (";
            for (std::size_t f = 0; f < kFieldCount; ++f) {
                // Not copied: the entries outlive the statement. The empty text is never Null.
                const Utf8Value &value = entries[e][f];
                if (!value)
                    params.emplace_back(std::nullopt);
                else if (value->empty())
                    params.emplace_back(QByteArray(""));
                else
                    params.emplace_back(QByteArray::fromRawData(value->data(), static_cast<qsizetype>(value->size())));
                // The size is taken after the value was added, so the placeholders count from $1,
                // and a batch's second row starts at $6.
                sql += (f == 0 ? "$" : ", $") + QByteArray::number(params.size());
            }
            sql += ')';
        }
        // The rows go in the order given, so their IDs count up in that order.
        if (!anyCard) {
            pgExec(conn_.get(), sql.constData(), params);
            continue;
        }
        sql += R"( RETURNING "ID")";
        PgResult inserted = pgExec(conn_.get(), sql.constData(), params);
        std::vector<std::int64_t> ids;
        ids.reserve(static_cast<std::size_t>(PQntuples(inserted.get())));
        for (int row = 0; row < PQntuples(inserted.get()); ++row)
            ids.push_back(pgText(inserted.get(), row, 0)->toLongLong());
        // RETURNING promises no order. Sorted, ids[i] belongs to entries[first + i]: in the batch
        // from 1000, ids[2] is entry 1002's.
        std::sort(ids.begin(), ids.end());
        insertCards(ids, cards, first);
    }
}

// Stores one batch's cards in a single INSERT. `ids` must be ascending and start at entry `first`,
// since the position alone pairs an ID with its card.
void PgBookWriter::insertCards(const std::vector<std::int64_t> &ids, const EntryCards &cards, std::size_t first)
{
    QByteArray sql = R"(INSERT INTO "Address Cards" ("ID", "Card") VALUES )";
    PgParams params;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::size_t e = first + i;
        // `cards` may be shorter than the entries, or empty; an entry past its end has no card.
        if (e >= cards.size() || !cards[e])
            continue;
        sql += params.empty() ? "(" : ", (";
        params.push_back(QByteArray::number(static_cast<qlonglong>(ids[i])));
        // When only the first and third entries of a batch have cards, the rows become
        // ($1::bigint, $2), ($3::bigint, $4).
        sql += "$" + QByteArray::number(params.size()) + "::bigint, ";
        params.push_back(cards[e]->toUtf8());
        sql += "$" + QByteArray::number(params.size()) + ")";
    }
    // A batch may hold no card though another does, and VALUES without a row is no valid SQL.
    if (!params.empty())
        pgExec(conn_.get(), sql.constData(), params);
}

// A card given replaces the entry's old one or is added; nullopt removes it. Either all changes in
// the map are kept or none.
void PgBookWriter::replaceCards(const std::map<std::int64_t, std::optional<QString>> &cards)
{
    if (cards.empty())
        return;
    try {
        PgTransaction transaction(conn_.get());
        if (std::any_of(cards.begin(), cards.end(), [](const auto &card) { return card.second.has_value(); }))
            ensurePgCardTable(conn_.get());
        // to_regclass gives NULL for a missing table instead of an error, which would spoil the
        // transaction. Without the table there are only removals, and nothing to remove.
        PgResult found = pgExec(conn_.get(), R"(SELECT to_regclass('"Address Cards"') IS NOT NULL)");
        if (*pgText(found.get(), 0, 0) == QLatin1String("t"))
            for (const auto &[id, card] : cards) {
                PgParams params{QByteArray::number(static_cast<qlonglong>(id))};
                if (card) {
                    params.emplace_back(card->toUtf8());
                    // An entry already deleted selects no row and is passed over; a plain VALUES
                    // would break the foreign key and fail the whole store.
                    pgExec(conn_.get(), R"(INSERT INTO "Address Cards" ("ID", "Card")
                                           SELECT $1::bigint, $2 WHERE EXISTS
                                             (SELECT 1 FROM "Addresses" WHERE "ID" = $1::bigint)
                                           ON CONFLICT ("ID") DO UPDATE SET "Card" = EXCLUDED."Card")",
                           params);
                } else {
                    pgExec(conn_.get(), R"(DELETE FROM "Address Cards" WHERE "ID" = $1::bigint)", params);
                }
            }
        transaction.commit();
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("The address book %1 did not keep the cards: %2 Nothing was stored.")
                          .arg(quoted(shownName_), sentence(failure.message())));
    }
}

// Gives the missing rights as text for a message, or an empty string when none is missing.
// concat_ws skips NULLs, so one missing right stands without a comma. The four table rights are
// asked one by one because has_table_privilege with a list is true as soon as one of them is held.
QString PgBookWriter::missingCardGrant()
{
    // Making the table needs CREATE in the schema and REFERENCES on "Addresses"; keeping cards
    // in it, SELECT, INSERT, UPDATE and DELETE.
    PgResult lacking = pgExec(conn_.get(), R"(
        SELECT CASE WHEN to_regclass('"Address Cards"') IS NULL THEN
                 concat_ws(', ',
                   CASE WHEN NOT has_schema_privilege(current_schema(), 'CREATE')
                        THEN 'CREATE on schema ' || quote_ident(current_schema()) END,
                   CASE WHEN NOT has_table_privilege('"Addresses"', 'REFERENCES')
                        THEN 'REFERENCES on table "Addresses"' END)
               ELSE
                 CASE WHEN NOT (has_table_privilege('"Address Cards"', 'SELECT')
                                AND has_table_privilege('"Address Cards"', 'INSERT')
                                AND has_table_privilege('"Address Cards"', 'UPDATE')
                                AND has_table_privilege('"Address Cards"', 'DELETE'))
                      THEN 'SELECT, INSERT, UPDATE and DELETE on table "Address Cards"' ELSE '' END
               END)");
    return pgText(lacking.get(), 0, 0).value_or(QString());
}
