#include "records/postgres/pg_transaction.h"

#include "base/failure.h"
#include "records/postgres/pg_connection.h"

#include <cstring>

PgTransaction::PgTransaction(PGconn *conn)
    : conn_(conn)
{
    pgExec(conn_, "BEGIN");
}

PgTransaction::~PgTransaction()
{
    // A lost connection took the transaction with it; a failed COMMIT has ended it already.
    if (open_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
        try {
            pgExec(conn_, "ROLLBACK");
        } catch (const Failure &) {
            // Past the deadline the connection is dropped, which ends the transaction all the same.
        }
    }
}

void PgTransaction::commit()
{
    const PgResult result = pgExec(conn_, "COMMIT");
    open_ = false;
    // The server answers the COMMIT of a transaction in which a statement failed with ROLLBACK.
    if (std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
        throw Failure(QStringLiteral("the server rolled the transaction back, as a statement in it had failed"));
}
