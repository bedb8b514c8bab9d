// The book's table and view in the database the connection reaches, in the schema its
// search_path names: checked at every connection, created in one transaction when missing.
#pragma once

#include <libpq-fe.h>

#include "records/missing_book.h"

#include <QString>

struct PgBookSchema {
    bool readOnly = false;  // the role may only read the table, or the session is read-only
    QString readOnlyReason; // which of the two, as a clause ("as the role ...")
    QString channel;        // the notification channel the table's trigger sends on
};

// Throws Failure naming the book `shownName` when the database holds a table of another shape,
// lacks the view, or the role may not create a missing book; nothing in the database changes then.
// A database with neither table nor view holds no book: one is made, or refused with nothing made.
PgBookSchema prepareBookSchema(PGconn *conn, const QString &shownName, MissingBook missing = MissingBook::Made);
