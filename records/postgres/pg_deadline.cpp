#include "records/postgres/pg_deadline.h"

#include "base/failure.h"
#include "records/long_wait.h"

#include <libpq-events.h>

#include <QByteArray>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultDeadlineSeconds = 10;

// What this side knows of a connection, kept with it by libpq and freed with it.
struct ConnectionFacts {
    int deadlineSeconds = kDefaultDeadlineSeconds;
    QString failure; // set once the deadline ended the connection
};

int keepFacts(PGEventId event, void *info, void *)
{
    if (event == PGEVT_CONNDESTROY) {
        PGconn *conn = static_cast<PGEventConnDestroy *>(info)->conn;
        delete static_cast<ConnectionFacts *>(PQinstanceData(conn, keepFacts));
    }
    return 1;
}

ConnectionFacts *factsOf(const PGconn *conn)
{
    return conn ? static_cast<ConnectionFacts *>(PQinstanceData(conn, keepFacts)) : nullptr;
}

// connect_timeout as the connection was asked for it: the URI's, or the program's default.
int connectTimeoutOf(PGconn *conn)
{
    int seconds = kDefaultDeadlineSeconds;
    PQconninfoOption *options = PQconninfo(conn);
    for (PQconninfoOption *option = options; option && option->keyword; ++option) {
        if (QByteArray(option->keyword) == "connect_timeout" && option->val) {
            bool ok = false;
            const int given = QByteArray(option->val).trimmed().toInt(&ok);
            if (ok && given > 0)
                seconds = given;
        }
    }
    PQconninfoFree(options);
    return seconds;
}

void attachFacts(PGconn *conn)
{
    if (!PQregisterEventProc(conn, keepFacts, "addressbook deadline", nullptr))
        return;
    auto *facts = new ConnectionFacts;
    facts->deadlineSeconds = connectTimeoutOf(conn);
    if (!PQsetInstanceData(conn, keepFacts, facts))
        delete facts;
}

QString notAnswered(int seconds)
{
    return seconds == 1 ? QStringLiteral("the server did not answer for 1 second")
                        : QStringLiteral("the server did not answer for %1 seconds").arg(seconds);
}

// Waits for `events` on the connection's socket until `until`, in slices that let the long-wait
// watcher hear of the wait in time. False when the deadline came first.
bool waitForSocket(PGconn *conn, short events, Clock::time_point until, LongWait &wait)
{
    for (;;) {
        wait.stillWaiting();
        const auto now = Clock::now();
        if (now >= until)
            return false;
        auto slice = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        const auto untilLong = wait.untilLong();
        if (untilLong > std::chrono::milliseconds::zero())
            slice = std::min(slice, untilLong);
        pollfd socket{PQsocket(conn), events, 0};
        if (socket.fd < 0)
            return true; // libpq tells what became of it
        const int ready = ::poll(&socket, 1, static_cast<int>(slice.count()));
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return true;
    }
}

// The statement is cancelled (a stopped server acts on it once it runs again, instead of going
// on with it) and the connection given up. PQcancel opens a connection of its own and waits for
// it without a timeout, so it runs apart, where a server that does not answer holds up nothing.
void abandon(PGconn *conn, const QString &why)
{
    if (PGcancel *cancel = PQgetCancel(conn)) {
        std::thread([cancel] {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
        }).detach();
    }
    if (ConnectionFacts *facts = factsOf(conn))
        facts->failure = why;
    ::shutdown(PQsocket(conn), SHUT_RDWR);
    PQconsumeInput(conn); // libpq meets the end of the connection: PQstatus is bad from here on
}

} // namespace

int pgDeadlineSeconds(const PGconn *conn)
{
    const ConnectionFacts *facts = factsOf(conn);
    const int own = facts ? facts->deadlineSeconds : kDefaultDeadlineSeconds;
    const auto cap = static_cast<int>(deadlineCap().count());
    return cap > 0 ? std::min(own, cap) : own;
}

const QString *pgOwnFailure(const PGconn *conn)
{
    const ConnectionFacts *facts = factsOf(conn);
    return facts && !facts->failure.isEmpty() ? &facts->failure : nullptr;
}

PGconn *pgConnectWithDeadline(const char *const *keywords, const char *const *values)
{
    PGconn *conn = PQconnectStartParams(keywords, values, 1);
    if (!conn || PQstatus(conn) == CONNECTION_BAD)
        return conn;
    attachFacts(conn);
    const int seconds = pgDeadlineSeconds(conn);
    const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
    LongWait wait;
    PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
    while (polled != PGRES_POLLING_OK && polled != PGRES_POLLING_FAILED) {
        if (!waitForSocket(conn, polled == PGRES_POLLING_READING ? POLLIN : POLLOUT, until, wait)) {
            if (ConnectionFacts *facts = factsOf(conn))
                facts->failure = notAnswered(seconds);
            ::shutdown(PQsocket(conn), SHUT_RDWR);
            return conn; // never CONNECTION_OK
        }
        polled = PQconnectPoll(conn);
    }
    // Sending never waits either: what the socket does not take at once, pgAwaitAnswer sends.
    if (PQstatus(conn) == CONNECTION_OK)
        PQsetnonblocking(conn, 1);
    return conn;
}

void pgAwaitAnswer(PGconn *conn)
{
    const int seconds = pgDeadlineSeconds(conn);
    const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
    LongWait wait;
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed < 0 || PQstatus(conn) != CONNECTION_OK)
            return; // lost: PQgetResult gives libpq's reason
        if (flushed == 0 && !PQisBusy(conn))
            return;
        if (!waitForSocket(conn, flushed == 1 ? POLLIN | POLLOUT : POLLIN, until, wait)) {
            const QString why = notAnswered(seconds);
            abandon(conn, why);
            throw Failure(why);
        }
        if (!PQconsumeInput(conn))
            return;
    }
}
