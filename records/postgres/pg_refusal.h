// Why a server did not let the program in, in the words a person needs: a refused or missing
// password is named as such, anything else is libpq's own reason.
#pragma once

#include <libpq-fe.h>

#include <QString>

// The message for a connection to the book `shownName` that failed on `conn`.
QString connectionRefused(const QString &shownName, const PGconn *conn);
