/*
 * Builds one sentence for a failed connection, trying the most specific cause first: a password
 * the server refused, then one it wanted but was not given, then whatever reason pgError gives.
 */
#include "records/postgres/pg_refusal.h"

#include "base/failure.h"
#include "records/postgres/pg_connection.h"

QString connectionRefused(const QString &shownName, const PGconn *conn)
{
    const QString opened = QStringLiteral("The address book %1 could not be opened: ").arg(quoted(shownName));
    const QString user = QString::fromUtf8(PQuser(conn));
    const QString reason = pgError(conn);
    // The server's own words, as libpq hands them on; a server speaking another language falls
    // through to the general message.
    if (PQconnectionUsedPassword(conn) && reason.contains(QLatin1String("password authentication failed")))
        return opened + QStringLiteral("the server refused the password for user %1.").arg(quoted(user));
    // libpq reports this when the server asked for a password and none was available, so a refused
    // password does not end here.
    if (PQconnectionNeedsPassword(conn))
        return opened
               + QStringLiteral("the server asks for the password of user %1, and none was given (a password file "
                                "such as ~/.pgpass gives it).")
                     .arg(quoted(user));
    return opened + QStringLiteral("the server could not be reached or refused the connection (%1).").arg(reason);
}
