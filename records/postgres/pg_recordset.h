// The record source over an address book in a PostgreSQL database, shared by many copies of the
// program at once: the keyset cursor (records/keyset_cursor.h) over the server's storage
// (pg_storage.h).
//
// Other users: a trigger on the table notifies every listening copy of each change. The
// notices are read as they come and looked at in batches, at most a few times a second and at
// the moves: values read ahead are dropped, and with no entry pending the key set is brought up
// to date (entries others added join at the end, those they deleted leave it; the current entry
// stays current). While an entry is pending that waits until it is stored.
#pragma once

#include "records/keyset_cursor.h"
#include "records/open_purpose.h"
#include "records/postgres/pg_storage.h"

#include <memory>

class PgRecordset final : public KeysetCursor {
public:
    // Connects to the book the URI names and opens it, creating table, view and trigger in one
    // transaction when the database has none. Throws Failure, leaving the database as it was,
    // when the server cannot be reached or the book there has another shape.
    // Opened to scan, the key set is read only if the scan falls back to a walk.
    static std::unique_ptr<PgRecordset> open(const QString &uri, MissingBook missing = MissingBook::Made,
                                             OpenPurpose purpose = OpenPurpose::Browse);

    // Reads the notices that arrived and, with no entry pending, applies them. True when the
    // book changed.
    bool takeServerChanges() { return lookForChangesNow(); }
    QString readOnlyReason() const override { return server_.readOnlyReason(); }

private:
    explicit PgRecordset(std::unique_ptr<PgStorage> storage)
        : KeysetCursor(std::move(storage))
        , server_(static_cast<PgStorage &>(KeysetCursor::storage()))
    {
    }

    PgStorage &server_; // owned by the cursor
};
