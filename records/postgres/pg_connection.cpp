/*
 * Runs statements through libpq's sending calls and turns failures into Failure with a short
 * reason. A statement is sent first, then its results are awaited one by one until libpq has no
 * more; only then does the connection take the next statement, which is why unwanted results are
 * fetched too. pgExec does both halves and checks the outcome, while pgSend and pgCollect let a
 * caller do them apart.
 */
#include "records/postgres/pg_connection.h"

#include "base/failure.h"
#include "records/postgres/pg_deadline.h"
#include "records/stored_text.h"

#include <QtEndian>

#include <array>

namespace {

// Callers set the reason into sentences of their own, so line breaks, the prefix and closing full
// stops go: "ERROR:  no such table." becomes "no such table".
QString oneLine(const char *message)
{
    QString text = QString::fromUtf8(message ? message : "").simplified();
    if (text.startsWith(QLatin1String("ERROR: ")))
        text = text.mid(7);
    while (text.endsWith(u'.'))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("no reason given") : text;
}

} // namespace

PgConn connectToBook(const QString &uri)
{
    // Defaults come before the URI, so that whatever the URI says wins over them.
    const QByteArray name = uri.toUtf8();
    // Keywords and values pair up by position, and both lists end with a null. The limits are 10
    // seconds to connect, a first probe after 5 idle seconds, then one every 2 seconds up to 3,
    // and 10000 milliseconds for unacknowledged data.
    const std::array<const char *, 9> keywords{"connect_timeout",     "keepalives",       "keepalives_idle",
                                               "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                                               "application_name",    "dbname",           nullptr};
    const std::array<const char *, 9> values{"10",   "1", "5", "2", "3", "10000", "addressbook", name.constData(),
                                             nullptr};
    return PgConn(pgConnectWithDeadline(keywords.data(), values.data()));
}

QString pgError(const PGconn *conn)
{
    // A reason held by pgOwnFailure goes before libpq's message and is passed on unchanged.
    if (const QString *own = pgOwnFailure(conn))
        return *own;
    return oneLine(PQerrorMessage(conn));
}

QString pgError(const PGresult *result)
{
    return oneLine(PQresultErrorMessage(result));
}

// The status tells what libpq has noticed so far: a connection that broke while idle still reads
// as good until a call uses it.
bool connectionLost(PGconn *conn)
{
    return PQstatus(conn) != CONNECTION_OK;
}

namespace {

// Holds pointers into params, which must outlive it. A value that is not set becomes a null
// pointer, which libpq sends as NULL; an empty text keeps a real pointer and stays an empty text.
struct BoundParams {
    explicit BoundParams(const PgParams &params)
    {
        values.reserve(params.size());
        lengths.reserve(params.size());
        for (const auto &param : params) {
            values.push_back(param ? param->constData() : nullptr);
            lengths.push_back(param ? static_cast<int>(param->size()) : 0);
        }
    }
    int count() const { return static_cast<int>(values.size()); }
    std::vector<const char *> values;
    std::vector<int> lengths;
};

} // namespace

bool pgSend(PGconn *conn, const char *sql, const PgParams &params, bool binaryResult)
{
    const BoundParams bound(params);
    // The null list of types leaves them to the server to infer, and the null list of formats
    // sends every value as text.
    return PQsendQueryParams(conn, sql, bound.count(), nullptr, bound.values.data(), bound.lengths.data(), nullptr,
                             binaryResult ? 1 : 0)
           == 1;
}

namespace {

// Every result of what was sent, each waited for within the deadline: the first one (the one
// that tells), the others dropped. Null when the connection gave none.
PgResult collectAll(PGconn *conn)
{
    PgResult first;
    for (;;) {
        // PQgetResult by itself would block without limit, so the wait comes before each call,
        // also the one that returns the closing null.
        pgAwaitAnswer(conn);
        PGresult *next = PQgetResult(conn);
        if (!next)
            break;
        if (!first)
            first.reset(next);
        else
            PQclear(next);
    }
    return first;
}

PgResult checked(PGconn *conn, PgResult result)
{
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    // A query that finds no rows still has the status PGRES_TUPLES_OK and passes. Without a result
    // only the connection can give the reason.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw Failure(result ? pgError(result.get()) : pgError(conn));
    return result;
}

} // namespace

// A failed statement gives null here rather than a Failure, and so does a command that returns no
// rows.
PgResult pgCollect(PGconn *conn)
{
    PgResult first = collectAll(conn);
    if (first && PQresultStatus(first.get()) != PGRES_TUPLES_OK)
        first.reset();
    return first;
}

PgResult pgExec(PGconn *conn, const char *sql, const PgParams &params, bool binaryResult)
{
    if (!pgSend(conn, sql, params, binaryResult))
        throw Failure(pgError(conn));
    return checked(conn, collectAll(conn));
}

PgResult pgExecScript(PGconn *conn, const char *sql)
{
    // PQsendQuery takes several statements in one string, which the form with parameters does not,
    // but it can bind no values.
    if (PQsendQuery(conn, sql) != 1)
        throw Failure(pgError(conn));
    return checked(conn, collectAll(conn));
}

std::optional<QString> pgText(const PGresult *result, int row, int column)
{
    // PQgetvalue returns an empty string for NULL too, so only this test tells the two apart.
    if (PQgetisnull(result, row, column))
        return std::nullopt;
    return textOfUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

// Needs a bigint column from a result asked for in binary: eight bytes, highest first, so a last
// pair of 01 02 after zeros reads as 258. The caller must rule out NULL, which has no bytes to
// read.
std::int64_t pgInt8(const PGresult *result, int row, int column)
{
    return qFromBigEndian<std::int64_t>(PQgetvalue(result, row, column));
}

QByteArray pgIdentifier(PGconn *conn, const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    char *escaped = PQescapeIdentifier(conn, utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (!escaped)
        throw Failure(pgError(conn));
    // The name comes back within double quotes, with any inside it doubled. The buffer belongs to
    // libpq, so it is copied before PQfreemem releases it.
    QByteArray quotedName(escaped);
    PQfreemem(escaped);
    return quotedName;
}
