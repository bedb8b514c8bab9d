// Every call to a book's server has a deadline on this side of the connection, since neither the
// server's statement_timeout nor TCP keepalives notice a server that is there but stopped: the
// calls go out through libpq's asynchronous interface, and the answer is waited for with poll()
// for at most the connection's connect_timeout (10 s when the URI names none, or names 0). Past
// it the statement is cancelled, the connection dropped (so the next step connects again), and
// the call fails with "the server did not answer for 10 seconds". A wait longer than half a
// second is told to the long-wait watcher (records/long_wait.h), which shows the busy cursor.
#pragma once

#include <libpq-fe.h>

#include <QString>

// PQconnectStartParams and its polling, within the deadline. Returns the connection even when
// it failed (PQstatus tells; pgOwnFailure gives the reason when the deadline passed), or null
// when libpq had no memory for one.
PGconn *pgConnectWithDeadline(const char *const *keywords, const char *const *values);

// Waits until libpq holds the whole answer to what was sent on `conn`, sending what it has yet
// to send meanwhile. Past the deadline: cancels, drops the connection and throws Failure.
void pgAwaitAnswer(PGconn *conn);

// The deadline of `conn`, in seconds: its own, or the cap of records/long_wait.h when shorter.
int pgDeadlineSeconds(const PGconn *conn);

// Why the deadline ended the connection, or nothing when it did not.
const QString *pgOwnFailure(const PGconn *conn);
