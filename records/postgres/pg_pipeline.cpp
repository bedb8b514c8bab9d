#include "records/postgres/pg_pipeline.h"

#include "base/failure.h"
#include "records/postgres/pg_deadline.h"

PgPipeline::PgPipeline(PGconn *conn)
    : conn_(conn)
    , on_(PQenterPipelineMode(conn) == 1)
{
}

PgPipeline::~PgPipeline()
{
    if (!on_)
        return;
    try {
        while (pending_ > 0 && PQstatus(conn_) == CONNECTION_OK)
            (void)collect();
    } catch (...) {
        // The deadline passed and the connection was given up: nothing is left to read.
    }
    PQexitPipelineMode(conn_);
}

void PgPipeline::send(const char *sql, const PgParams &params, bool binaryResult)
{
    if (!pgSend(conn_, sql, params, binaryResult) || PQpipelineSync(conn_) != 1)
        throw Failure(pgError(conn_));
    ++pending_;
    // Handed to the server now, not when the result is waited for, or it would not read ahead.
    (void)PQflush(conn_);
}

PgResult PgPipeline::next()
{
    PgResult first = collect();
    if (!first || PQresultStatus(first.get()) != PGRES_TUPLES_OK)
        throw Failure(first ? pgError(first.get()) : pgError(conn_));
    return first;
}

PgResult PgPipeline::collect()
{
    --pending_;
    PgResult first;
    for (;;) {
        pgAwaitAnswer(conn_);
        PGresult *result = PQgetResult(conn_);
        if (!result)
            break;
        if (!first)
            first.reset(result);
        else
            PQclear(result);
    }
    // The statement's results end with a null; then comes the end of its transaction.
    pgAwaitAnswer(conn_);
    const PgResult sync(PQgetResult(conn_));
    return first;
}
