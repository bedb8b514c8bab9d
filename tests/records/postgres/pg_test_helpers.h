// What the PostgreSQL tests share: the book's rows as texts, and waiting for another copy's notice.
#pragma once

#include "records/postgres/pg_recordset.h"

#include <QThread>

#include <gtest/gtest.h>

// A row from five texts; "<null>" stands for Null.
inline EntryValues entry(const char *first, const char *last = "", const char *address = "", const char *city = "",
                         const char *state = "")
{
    EntryValues values;
    const char *texts[] = {first, last, address, city, state};
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (QByteArray(texts[f]) != "<null>")
            values[f] = QString::fromUtf8(texts[f]);
    }
    return values;
}

inline QString firstName(const Recordset &rs)
{
    if (!rs.hasCurrent())
        return QStringLiteral("<none>");
    return rs.fieldValue(QStringLiteral("FirstName")).value_or(QStringLiteral("<null>"));
}

// Waits (at most five seconds) until the notice of another copy's change has come and been
// taken in, as the event loop would.
inline void waitForNotice(PgRecordset &rs)
{
    for (int round = 0; round < 100; ++round) {
        if (rs.takeServerChanges())
            return;
        QThread::msleep(50);
    }
    FAIL() << "no notice of the other copy's change came";
}
