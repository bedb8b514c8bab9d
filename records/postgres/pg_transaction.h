// One transaction on a server connection, owned by a scope. The constructor begins it; commit()
// ends it; leaving the scope any other way (any exception, not only a Failure) rolls it back, so
// a failed store never leaves the connection inside a transaction that keeps its row locks and
// turns every later statement away.
#pragma once

#include <libpq-fe.h>

class PgTransaction {
public:
    // Throws Failure with the server's reason when the transaction cannot begin.
    explicit PgTransaction(PGconn *conn);
    ~PgTransaction();
    PgTransaction(const PgTransaction &) = delete;
    PgTransaction &operator=(const PgTransaction &) = delete;

    // Throws Failure when the server refuses the commit or ends the transaction with a rollback
    // instead (a statement in it had failed); nothing of it is kept then.
    void commit();

private:
    PGconn *conn_;
    bool open_ = true;
};
