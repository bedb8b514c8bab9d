// Statements sent ahead of their results on one connection (libpq's pipeline mode), so that the
// server reads the next stretch of a scan while this side still works through the one before.
// Each statement is a transaction of its own, as it would be sent alone.
#pragma once

#include "records/postgres/pg_connection.h"

#include <cstddef>

class PgPipeline {
public:
    // Puts `conn`, which must be idle, into pipeline mode; false from isOn() when it could not.
    explicit PgPipeline(PGconn *conn);
    // Reads and drops what is still to come and leaves pipeline mode, so that the connection
    // takes statements again as before on every way out of a scan.
    ~PgPipeline();
    PgPipeline(const PgPipeline &) = delete;
    PgPipeline &operator=(const PgPipeline &) = delete;

    bool isOn() const { return on_; }
    // Sends a statement; throws Failure with libpq's reason when it cannot be sent.
    void send(const char *sql, const PgParams &params, bool binaryResult);
    // The rows of the oldest statement sent and not yet read; throws Failure with the server's
    // reason when it refused it, or when it does not answer within the deadline.
    PgResult next();

private:
    // The first result of the oldest statement (null when the connection gave none), and the end
    // of its transaction after it.
    PgResult collect();

    PGconn *conn_;
    bool on_;
    std::size_t pending_ = 0;
};
