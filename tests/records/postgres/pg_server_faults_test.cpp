// The server's faults: one that is down, silent or refusing gives the no-book message within
// connect_timeout (ten seconds unless the URI says otherwise); a lost connection fails the next store keeping what was
// typed, and the step after it connects again; TLS with verify-full against the test CA; passwords never shown.
#include "base/failure.h"
#include "records/postgres/pg_connection.h"
#include "records/postgres/pg_deadline.h"
#include "records/postgres/pg_recordset.h"
#include "tests/records/postgres/pg_test_helpers.h"
#include "tests/support/pg_server.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port on 127.0.0.1 that takes connections into its queue and never answers, as a hung
// server or a dead network path does.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd_, 8) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("no listening socket");
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

int closedPort()
{
    const SilentListener gone;
    return gone.port();
}

void expectNoBook(const QString &uri, const char *reason)
{
    try {
        PgRecordset::open(uri);
        ADD_FAILURE() << "opened";
    } catch (const Failure &failure) {
        const std::string message = failure.message().toStdString();
        EXPECT_TRUE(failure.message().contains(QLatin1String("could not be opened"))) << message;
        EXPECT_TRUE(failure.message().contains(QLatin1String(reason), Qt::CaseInsensitive)) << message;
        EXPECT_FALSE(failure.message().contains(QLatin1String("hunter2"))) << message;
        EXPECT_TRUE(failure.message().contains(QLatin1String("*****"))) << message;
    }
}

TEST(PgServerFaults, AServerThatIsDownSilentOrRefusingGivesTheNoBookMessage)
{
    TestDatabase db;
    const SilentListener silent;
    const struct {
        const char *name;
        QString uri;
        const char *reason;
    } cases[] = {
        {"nothing listens", QStringLiteral("postgresql://ann:hunter2@127.0.0.1:%1/book").arg(closedPort()), "refused"},
        {"silent server, connect_timeout=1",
         QStringLiteral("postgresql://ann:hunter2@127.0.0.1:%1/book?connect_timeout=1").arg(silent.port()),
         "the server did not answer for 1 second)"},
        {"no such database", db.uri(QString(), QStringLiteral("password=hunter2")).replace(db.name(), "nothere"),
         "does not exist"},
        {"no such role", db.uri(QStringLiteral("nobody_here"), QStringLiteral("password=hunter2")), "nobody_here"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectNoBook(c.uri, c.reason);
    }
}

// The wait itself is the silent server's case above, with connect_timeout=1 in its URI; here
// the ten seconds a URI without one is given, read back from the connection.
TEST(PgServerFaults, AConnectionWaitsTenSecondsForTheServerUnlessTheUriSaysOtherwise)
{
    TestDatabase db;
    const auto connectTimeout = [](const QString &uri) {
        const PgConn conn = connectToBook(uri);
        EXPECT_EQ(PQstatus(conn.get()), CONNECTION_OK) << pgError(conn.get()).toStdString();
        QString value;
        PQconninfoOption *options = PQconninfo(conn.get());
        for (PQconninfoOption *option = options; option && option->keyword; ++option) {
            if (qstrcmp(option->keyword, "connect_timeout") == 0 && option->val)
                value = QString::fromUtf8(option->val);
        }
        PQconninfoFree(options);
        EXPECT_EQ(QString::number(pgDeadlineSeconds(conn.get())), value) << "every call waits as long";
        return value;
    };
    EXPECT_EQ(connectTimeout(db.uri()), QStringLiteral("10"));
    EXPECT_EQ(connectTimeout(db.uri(QString(), QStringLiteral("connect_timeout=3"))), QStringLiteral("3"));
}

// The real default, waited for once: a silent server is given up after ten seconds, and the
// message says how long it was waited for.
TEST(PgServerFaults, ASilentServerIsGivenUpAfterTheDefaultTenSeconds)
{
    const SilentListener silent;
    expectNoBook(QStringLiteral("postgres://ann:hunter2@127.0.0.1:%1/book").arg(silent.port()),
                 "the server did not answer for 10 seconds)");
}

TEST(PgServerFaults, ALostConnectionFailsTheStoreKeepingTheTextAndTheNextStepReconnects)
{
    TestDatabase db;
    db.makeBook({entry("Ann"), entry("Bob")});
    auto rs = PgRecordset::open(db.uri());
    rs->Edit();
    rs->setPendingText(0, QStringLiteral("Anne"));
    db.dropConnections();
    try {
        rs->MoveNext();
        ADD_FAILURE() << "stored over a lost connection";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains(QLatin1String("connection"))) << failure.message().toStdString();
        EXPECT_TRUE(failure.message().contains(QLatin1String("lost"))) << failure.message().toStdString();
    }
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::Editing);
    EXPECT_EQ(firstName(*rs), QStringLiteral("Anne"));
    rs->MoveNext();
    EXPECT_EQ(firstName(*rs), QStringLiteral("Bob"));
    EXPECT_EQ(db.rows()[0][0], QStringLiteral("Anne"));

    // A connection lost while browsing is found by the next read, and the move after it connects.
    db.dropConnections();
    rs->MoveFirst();
    EXPECT_EQ(firstName(*rs), QStringLiteral("Anne"));
    rs->AddNew();
    rs->setPendingText(0, QStringLiteral("Cy"));
    db.dropConnections();
    EXPECT_THROW(rs->storePending(), Failure);
    EXPECT_EQ(rs->Fields(QStringLiteral("FirstName")), QStringLiteral("Cy"));
    rs->storePending();
    EXPECT_EQ(db.rows().size(), 3u);
}

TEST(PgServerFaults, VerifyFullTrustsTheTestCaAndNoOther)
{
    TestDatabase db;
    db.makeBook({entry("Ann")});
    const PgServerPlace &server = testPgServer();
    const QString tls = QStringLiteral("postgresql://postgres:hunter2@%1:%2/%3?sslmode=verify-full&sslrootcert=%4");
    for (const char *host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        auto rs =
            PgRecordset::open(tls.arg(QLatin1String(host), QString::number(server.port), db.name(), server.caFile));
        EXPECT_EQ(firstName(*rs), QStringLiteral("Ann"));
    }
    expectNoBook(tls.arg(QStringLiteral("localhost"), QString::number(server.port), db.name(), server.otherCaFile),
                 "certificate");
}

TEST(PgServerFaults, ThePasswordOfAUriIsNeverShownInTheBooksMessages)
{
    TestDatabase db;
    db.makeBook({entry("Ann")});
    const QString reader = db.createRole(QStringLiteral("reader"));
    db.exec(QStringLiteral(R"(GRANT SELECT ON "Addresses", "Addresses Query" TO %1)").arg(reader));
    const PgServerPlace &server = testPgServer();
    const QString uri = QStringLiteral("postgresql://%1:hunter2@%2/%3?host=%4&password=hunter2")
                            .arg(reader, QStringLiteral("localhost:%1").arg(server.port), db.name(), server.dir);
    auto rs = PgRecordset::open(uri);
    rs->Edit();
    rs->setPendingText(0, QStringLiteral("Anne"));
    try {
        rs->storePending();
        ADD_FAILURE() << "stored";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains(QLatin1String("read-only"))) << failure.message().toStdString();
        EXPECT_TRUE(failure.message().contains(db.name())) << failure.message().toStdString();
        EXPECT_FALSE(failure.message().contains(QLatin1String("hunter2"))) << failure.message().toStdString();
    }
    EXPECT_THROW(rs->Delete(), Failure);
}

} // namespace
