// Small owners for libpq's connection and results, and the few calls the record source makes:
// every value is bound as a parameter, never written into the SQL text.
#pragma once

#include <libpq-fe.h>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct PgConnCloser {
    void operator()(PGconn *conn) const { PQfinish(conn); }
};
using PgConn = std::unique_ptr<PGconn, PgConnCloser>;

struct PgResultClearer {
    void operator()(PGresult *result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultClearer>;

// A statement's parameters as texts; nullopt binds NULL.
using PgParams = std::vector<std::optional<QByteArray>>;

// Connects to the book named by the URI `uri`, with the program's defaults for what the URI
// leaves out (connect_timeout 10 s, TCP keepalives). Never blocks longer than connect_timeout,
// and no call below on the connection waits longer either (records/postgres/pg_deadline.h).
// Returns the connection even when it failed; PQstatus tells.
PgConn connectToBook(const QString &uri);

// libpq's reason for the last failure on `conn`, on one line and without a full stop.
QString pgError(const PGconn *conn);
QString pgError(const PGresult *result);

// True when the failure came from a lost connection rather than from the statement.
bool connectionLost(PGconn *conn);

// Runs `sql` with `params` bound; throws Failure with libpq's reason when the server refuses, or
// when it does not answer within the deadline. `binaryResult` asks for the columns in binary form.
PgResult pgExec(PGconn *conn, const char *sql, const PgParams &params = {}, bool binaryResult = false);
// Runs the statements of `sql`, which binds nothing, as pgExec does; the first result tells.
PgResult pgExecScript(PGconn *conn, const char *sql);

// Sends `sql` without waiting for its result; false when it could not be sent.
bool pgSend(PGconn *conn, const char *sql, const PgParams &params, bool binaryResult);
// Waits for the result of what pgSend sent: the rows, or null when the server refused it.
// Throws Failure when the server does not answer within the deadline.
PgResult pgCollect(PGconn *conn);

// A text column of a row: nullopt for NULL.
std::optional<QString> pgText(const PGresult *result, int row, int column);
// A bigint column in binary form.
std::int64_t pgInt8(const PGresult *result, int row, int column);
// A name for SQL text, quoted by libpq; throws Failure when libpq cannot quote it.
QByteArray pgIdentifier(PGconn *conn, const QString &name);
