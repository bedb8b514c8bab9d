/*
 * Runs a private PostgreSQL server with TLS for the tests and makes throwaway databases on it.
 * startPgServer() fills a folder with certificates, a port file and a cluster and starts the
 * server; stopPgServer() ends it and removes the folder. testPgServer() settles once per process
 * which server is used: the shared one of the test run, or one of the process's own. TestDatabase
 * reaches it through adminConnection(), opening a new superuser connection for each task, and
 * drops its database and roles at the end. Helpers report failure by throwing, which the
 * destructors catch.
 */
#include "tests/support/pg_server.h"

#include "records/postgres/pg_book_schema.h"
#include "records/postgres/pg_connection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// Both the system account that runs the server's programs and the superuser that initdb creates in
// the cluster.
const char *const kServerUser = "postgres";

// Being [[noreturn]], it can end a function that has a result, as in serverBinDir(), without a
// return after it.
[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

QString serverBinDir()
{
    // The newest version the machine has.
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Sorted by name and then reversed, so 16 is tried before 15.
    std::reverse(versions.begin(), versions.end());
    for (const QString &version : versions) {
        QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
        // A version's folder can be there without the server programs, so initdb itself is looked
        // for.
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    fail(
        QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql (scripts/install-deps installs them)"));
}

// Runs a program, as the server's user when we are root; throws with its output when it fails.
void runTool(const QString &program, const QStringList &args, bool asServerUser = false)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // initdb and pg_ctl refuse to run as root, so they go through runuser. A caller that is not
    // root runs them as itself and owns the cluster.
    if (asServerUser && ::geteuid() == 0)
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QString::fromLatin1(kServerUser), QStringLiteral("--"), program}
                          + args);
    else
        process.start(program, args);
    // A program that could not be started, one still running after a minute and one with a
    // non-zero code all count as failed.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll())));
}

// Does nothing unless the tests run as root, because otherwise the server runs as the same user
// that made the files.
void giveToServerUser(const QString &path)
{
    if (::geteuid() != 0)
        return;
    const passwd *user = ::getpwnam(kServerUser);
    if (!user)
        fail(QStringLiteral("no system user postgres (the postgresql package makes it)"));
    // The colon with nothing after it makes chown set the group too, to the login group of
    // postgres.
    runTool(QStringLiteral("chown"),
            {QStringLiteral("-R"), QStringLiteral("%1:").arg(QString::fromLatin1(kServerUser)), path});
}

// Binding to port 0 makes the system choose a port, and getsockname() reads back which one it was.
// The socket is closed before returning so that the server can bind the port, which is therefore
// free but not reserved.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        fail(QStringLiteral("no free port"));
    // The address holds the port in network byte order.
    const int port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Makes two CAs and a server certificate signed by the first. The second has the same subject but
// another key and signs nothing here, so a client that trusts only other-ca.crt cannot verify the
// server.
void makeCertificates(const QString &dir)
{
    const QString openssl = QStringLiteral("openssl");
    auto in = [&dir](const char *name) { return QDir(dir).filePath(QString::fromLatin1(name)); };
    for (const char *ca : {"ca", "other-ca"})
        runTool(openssl,
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("3"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=Address Book test CA"), QStringLiteral("-keyout"), in(ca) + QStringLiteral(".key"),
                 QStringLiteral("-out"), in(ca) + QStringLiteral(".crt")});
    runTool(openssl, {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                      QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                      QStringLiteral("-keyout"), in("server.key"), QStringLiteral("-out"), in("server.csr")});
    QFile extensions(in("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n") < 0)
        fail(QStringLiteral("cannot write the certificate extensions"));
    // Closing writes out the buffered text, which openssl reads in the next step.
    extensions.close();
    runTool(openssl, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-days"), QStringLiteral("3"),
                      QStringLiteral("-in"), in("server.csr"), QStringLiteral("-CA"), in("ca.crt"),
                      QStringLiteral("-CAkey"), in("ca.key"), QStringLiteral("-CAcreateserial"),
                      QStringLiteral("-extfile"), in("server.ext"), QStringLiteral("-out"), in("server.crt")});
    // PostgreSQL does not start with a private key that other users can read.
    QFile::setPermissions(in("server.key"), QFile::ReadOwner | QFile::WriteOwner);
}

// The folder is all that is needed to find a server: its port is read from the file
// startPgServer() wrote, and the certificates have fixed names. That lets a test process use a
// server another process started.
PgServerPlace placeIn(const QString &dir)
{
    QFile portFile(QDir(dir).filePath(QStringLiteral("port")));
    if (!portFile.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no test server in %1").arg(dir));
    return {dir, portFile.readAll().trimmed().toInt(), QDir(dir).filePath(QStringLiteral("ca.crt")),
            QDir(dir).filePath(QStringLiteral("other-ca.crt"))};
}

// The server processes whose command line names the data folder `data` (the postmaster is
// started as "postgres -D DATA ..."), found in /proc so that a broken or missing pid file hides
// none of them.
std::vector<pid_t> serversOf(const QString &data)
{
    // In /proc each argument ends with a zero byte, so the pattern covers two whole arguments. A
    // search for /tmp/a/data does not find a server of /tmp/a/data2.
    const QByteArray wanted = QByteArray("-D") + '\0' + QFile::encodeName(data) + '\0';
    std::vector<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        // Entries of /proc that are not numbers are no processes.
        if (!isPid || pid == ::getpid())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // A process that has ended since the listing cannot be opened and is passed over.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(wanted))
            found.push_back(pid);
    }
    return found;
}

// Ends the servers of `data`: an immediate shutdown first (SIGQUIT), which takes the server's
// children with it, and SIGKILL for what is left after five seconds.
void endServersOf(const QString &data)
{
    // The list is read again for each signal, so SIGKILL goes to what is still there. Each signal
    // gets up to 100 rounds of 50 ms, five seconds, and the wait ends as soon as no server is
    // left.
    for (int signalNumber : {SIGQUIT, SIGKILL}) {
        const std::vector<pid_t> servers = serversOf(data);
        if (servers.empty())
            return;
        for (const pid_t pid : servers)
            ::kill(pid, signalNumber);
        for (int round = 0; round < 100 && !serversOf(data).empty(); ++round)
            QThread::msleep(50);
    }
    // Reached when the wait after SIGKILL is over as well; the caller must not go on to remove the
    // folder under a running server.
    if (!serversOf(data).empty())
        fail(QStringLiteral("the test server of %1 does not end").arg(data));
}

// A server of this process's own, when no test run started one; stopped when the process ends.
struct OwnServer {
    OwnServer()
    {
        if (!parent.isValid())
            fail(QStringLiteral("no temporary folder"));
        // The server's user must reach the folder inside.
        QFile::setPermissions(parent.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                                 | QFile::ExeOther);
        // The server gets a folder inside the temporary one, so giving it to postgres leaves the
        // parent with the user who has to delete it.
        dir = QDir(parent.path()).filePath(QStringLiteral("pg"));
        place = startPgServer(dir);
    }
    ~OwnServer()
    {
        // An exception leaving a destructor would end the test program.
        try {
            stopPgServer(dir);
        } catch (const std::exception &) {
            // The folder goes with the temporary parent anyway.
        }
    }
    // A copy would stop the same server and remove its folder a second time.
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;
    // The member outlives the destructor's body, so the server has ended before the folder is
    // deleted. The server's Unix socket lies below this path, and the system limits such paths to
    // about a hundred bytes, so it has to stay short.
    QTemporaryDir parent{QStringLiteral("/tmp/addressbook-pg-XXXXXX")};
    QString dir;
    PgServerPlace place;
};

// The host is a folder, which makes libpq connect through the Unix socket there. The superuser
// comes in without a password under the trust rules that initdb wrote. The first call in a process
// may start the server, by way of testPgServer().
PgConn adminConnection(const QString &database)
{
    const PgServerPlace &server = testPgServer();
    const QString uri = QStringLiteral("postgresql:///%1?host=%2&port=%3&user=postgres")
                            .arg(database, server.dir, QString::number(server.port));
    PgConn conn(PQconnectdb(uri.toUtf8().constData()));
    // PQconnectdb() returns an object even when connecting failed, so the status has to be asked
    // for.
    if (PQstatus(conn.get()) != CONNECTION_OK)
        fail(QStringLiteral("cannot reach the test server: %1").arg(pgError(conn.get())));
    return conn;
}

void adminExec(PGconn *conn, const QString &sql)
{
    PgResult result(PQexec(conn, sql.toUtf8().constData()));
    // Both outcomes are accepted because some callers send a SELECT for its effect, as
    // dropConnections() does, and its rows are not needed.
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(QStringLiteral("%1: %2").arg(sql, pgError(result.get())));
}

} // namespace

// Everything goes into `dir`: certificates, port file, cluster, log and socket. The steps build on
// each other, and a failing one throws with what was made so far left in place.
PgServerPlace startPgServer(const QString &dir)
{
    if (!QDir().mkpath(dir))
        fail(QStringLiteral("cannot make %1").arg(dir));
    makeCertificates(dir);
    const int port = freePort();
    QFile portFile(QDir(dir).filePath(QStringLiteral("port")));
    if (!portFile.open(QIODevice::WriteOnly) || portFile.write(QByteArray::number(port)) < 0)
        fail(QStringLiteral("cannot write the port file"));
    portFile.close();
    // Has to come after the certificates and the port file, so that they change hands too, and
    // before initdb, which creates the data folder in here as the server's user.
    giveToServerUser(dir);

    const QString bin = serverBinDir();
    const QString data = QDir(dir).filePath(QStringLiteral("data"));
    // The trust rules let local users in without a password, and --no-sync leaves out flushing the
    // new files to disk.
    runTool(bin + QStringLiteral("/initdb"),
            {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
             QString::fromLatin1(kServerUser), QStringLiteral("-E"), QStringLiteral("UTF8"),
             QStringLiteral("--no-sync"), QStringLiteral("--locale=C")},
            true);
    // Members of the role password_login must give their password; everybody else is trusted.
    QFile hba(QDir(data).filePath(QStringLiteral("pg_hba.conf")));
    QByteArray rules;
    if (hba.open(QIODevice::ReadOnly))
        rules = hba.readAll();
    hba.close();
    // PostgreSQL uses the first line that matches a connection, so these have to stand before the
    // trust lines of initdb; after them they would have no effect. The plus sign means members of
    // the role.
    rules.prepend("local all +password_login scram-sha-256\nhost all +password_login 127.0.0.1/32 scram-sha-256\n");
    // Writing into the existing file keeps its owner, which matters when root edits a file that
    // the server's user has to read.
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) || hba.write(rules) != rules.size())
        fail(QStringLiteral("cannot write %1").arg(hba.fileName()));
    hba.close();
    // Durability is not what these tests measure; the server's TLS is.
    const QString options =
        QStringLiteral(
            "-k %1 -p %2 -c listen_addresses=127.0.0.1 -c fsync=off -c ssl=on -c ssl_cert_file=%1/server.crt "
            "-c ssl_key_file=%1/server.key -c max_connections=200")
            .arg(dir, QString::number(port));
    // -w waits until the server accepts connections, which the next statement relies on.
    runTool(bin + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), data, QStringLiteral("-l"), QDir(dir).filePath(QStringLiteral("server.log")),
             QStringLiteral("-w"), QStringLiteral("-o"), options, QStringLiteral("start")},
            true);
    // Connects by itself and not through adminConnection(): that one asks testPgServer(), which
    // may be in the middle of making this very server.
    const PgConn admin(PQconnectdb(QStringLiteral("postgresql:///postgres?host=%1&port=%2&user=%3")
                                       .arg(dir, QString::number(port), QString::fromLatin1(kServerUser))
                                       .toUtf8()
                                       .constData()));
    // The role named in pg_hba.conf. It cannot log in itself and serves to mark those who must
    // give a password; createRoleWithPassword() grants it.
    adminExec(admin.get(), QStringLiteral("CREATE ROLE password_login NOLOGIN"));
    return placeIn(dir);
}

// Cleans up as far as it can before reporting: a failure of pg_ctl is kept, the remaining
// processes are ended and the folder is removed, and then the failure is thrown.
void stopPgServer(const QString &dir)
{
    const QString data = QDir(dir).filePath(QStringLiteral("data"));
    QString failure;
    // Without a pid file pg_ctl has nothing to act on, but endServersOf() still looks for
    // processes.
    if (QFile::exists(data + QStringLiteral("/postmaster.pid"))) {
        try {
            runTool(serverBinDir() + QStringLiteral("/pg_ctl"),
                    {QStringLiteral("-D"), data, QStringLiteral("-m"), QStringLiteral("immediate"),
                     QStringLiteral("-w"), QStringLiteral("stop")},
                    true);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    // Whatever pg_ctl managed, no server of this folder outlives it, nor the folder itself.
    endServersOf(data);
    // Comes after the processes have ended, since a running server would go on writing into the
    // folder.
    QDir(dir).removeRecursively();
    if (!failure.isEmpty())
        fail(failure);
}

// The first call decides for the whole process, and later calls return the same place. The
// reference stays valid until the process ends.
const PgServerPlace &testPgServer()
{
    // A server that could not start fails every test that asks for it with the same one line,
    // at once, instead of each trying again.
    static QString startFailure;
    // C++ runs the initialisation of a static again when it ended with an exception, so without
    // this check each later call would make another attempt.
    if (!startFailure.isEmpty())
        fail(startFailure);
    try {
        static const PgServerPlace place = [] {
            const QString shared = QStringLiteral(ADDRESSBOOK_TEST_PG_DIR);
            // The pid file shows that the test run has a server in the shared folder. It is then
            // used as it is and not stopped by this process.
            if (QFile::exists(QDir(shared).filePath(QStringLiteral("data/postmaster.pid"))))
                return placeIn(shared);
            // Being static, it lives until the process ends, and its destructor then stops the
            // server.
            static OwnServer own;
            return own.place;
        }();
        return place;
    } catch (const std::exception &error) {
        // simplified() folds a tool's output of several lines into one.
        startFailure = QStringLiteral("the test PostgreSQL server could not start: %1")
                           .arg(QString::fromUtf8(error.what()).simplified());
        fail(startFailure);
    }
}

TestDatabase::TestDatabase(const QString &createOptions)
{
    static std::atomic<int> counter{0};
    // The process id keeps test programs sharing a server apart, and the counter the databases
    // within one program: the second one of process 4321 is book_4321_2.
    name_ = QStringLiteral("book_%1_%2").arg(::getpid()).arg(++counter);
    PgConn admin = adminConnection(QStringLiteral("postgres"));
    // Sent over a connection to the database postgres, as the new one is not there to connect to
    // yet. The options are appended to the statement as they are.
    adminExec(admin.get(), QStringLiteral("CREATE DATABASE %1 %2").arg(name_, createOptions));
}

// Nothing is thrown from here, so a test that has already lost its server still ends normally.
TestDatabase::~TestDatabase()
{
    try {
        PgConn admin = adminConnection(QStringLiteral("postgres"));
        // FORCE ends connections that are still open, which would otherwise keep the database from
        // being dropped. It goes before the roles because a role cannot be dropped while it owns
        // something or holds rights in a database.
        adminExec(admin.get(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
        for (const QString &role : roles_)
            adminExec(admin.get(), QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    } catch (const std::exception &) {
        // The server and its folder go at the end of the run.
    }
}

// An address for the program under test, through the server's Unix socket. An empty user means the
// superuser.
QString TestDatabase::uri(const QString &user, const QString &extra) const
{
    const PgServerPlace &server = testPgServer();
    QString uri = QStringLiteral("postgresql:///%1?host=%2&port=%3&user=%4")
                      .arg(name_, server.dir, QString::number(server.port),
                           user.isEmpty() ? QString::fromLatin1(kServerUser) : user);
    // Joined as a further parameter of the query part, so `extra` has the form "name=value", with
    // an & between several.
    if (!extra.isEmpty())
        uri += u'&' + extra;
    return uri;
}

// Each call has a connection of its own, so a SET or an open transaction does not carry over to
// the next one.
void TestDatabase::exec(const QString &sql) const
{
    PgConn conn = adminConnection(name_);
    adminExec(conn.get(), sql);
}

// Reads the book directly through libpq, independent of the record source. The SELECT has no ORDER
// BY of its own, so the rows come in whatever order "Addresses Query" delivers them.
std::vector<EntryValues> TestDatabase::rows() const
{
    PgConn conn = adminConnection(name_);
    PgResult result(PQexec(conn.get(), R"(SELECT "FirstName", "LastName", "Address", "City", "StateOrProvince"
                                           FROM "Addresses Query")"));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        fail(QStringLiteral("cannot read the book: %1").arg(pgError(result.get())));
    std::vector<EntryValues> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        EntryValues values;
        // The columns are selected in the order of the fields, so column 0, "FirstName", becomes
        // values[0]. A change to one order needs the same change to the other.
        for (std::size_t f = 0; f < kFieldCount; ++f)
            values[f] = pgText(result.get(), r, static_cast<int>(f));
        rows.push_back(values);
    }
    return rows;
}

// Makes the schema with the program's own prepareBookSchema() and then inserts the rows in one
// transaction. When a row fails, the exception skips the COMMIT and the closing connection
// discards the earlier rows, but the schema stays.
void TestDatabase::makeBook(const std::vector<EntryValues> &rows) const
{
    PgConn conn = adminConnection(name_);
    try {
        prepareBookSchema(conn.get(), name_);
    } catch (const std::exception &error) {
        fail(QStringLiteral("cannot make the book: %1").arg(QString::fromUtf8(error.what())));
    }
    adminExec(conn.get(), QStringLiteral("BEGIN"));
    for (const EntryValues &row : rows) {
        PgParams params;
        // A missing value is passed on as nullopt and an empty text as empty bytes, so the two
        // remain different.
        for (const FieldValue &value : row)
            params.push_back(value ? std::optional<QByteArray>(value->toUtf8()) : std::nullopt);
        try {
            // The values travel as parameters apart from the statement, so quotes in them need no
            // escaping.
            pgExec(conn.get(),
                   R"(INSERT INTO "Addresses" ("FirstName", "LastName", "Address", "City", "StateOrProvince")
                      VALUES ($1, $2, $3, $4, $5))",
                   params);
        } catch (const std::exception &error) {
            fail(QStringLiteral("cannot fill the book: %1").arg(QString::fromUtf8(error.what())));
        }
    }
    adminExec(conn.get(), QStringLiteral("COMMIT"));
}

// Roles belong to the whole server and not to one database, so the database's name goes in front:
// the suffix "reader" gives book_4321_2_reader. The new role can log in but is granted nothing
// here.
QString TestDatabase::createRole(const QString &suffix) const
{
    QString role = name_ + u'_' + suffix;
    PgConn admin = adminConnection(QStringLiteral("postgres"));
    adminExec(admin.get(), QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
    // Noted after the role was created, for the destructor to drop.
    roles_.push_back(role);
    return role;
}

QString TestDatabase::createRoleWithPassword(const QString &suffix, const QString &password) const
{
    QString role = createRole(suffix);
    // Membership in password_login is what makes the server ask for the password; with a password
    // alone the role would still come in under the trust rules. Both statements go in one call and
    // take effect together.
    exec(QStringLiteral("ALTER ROLE %1 PASSWORD '%2'; GRANT password_login TO %1").arg(role, password));
    return role;
}

// Cuts the sessions of this database from the server's side, as a test of a lost connection needs.
// The database itself stays and accepts new ones.
void TestDatabase::dropConnections() const
{
    // Connected to postgres and not to the test's database, so this session is not among those it
    // ends.
    PgConn admin = adminConnection(QStringLiteral("postgres"));
    // Waits until each has ended, so the next step of a test finds its connection closed.
    adminExec(admin.get(), QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                                          "WHERE datname = '%1' AND pid <> pg_backend_pid()")
                               .arg(name_));
}

// The server's process ids for the connections that call themselves addressbook. The helpers here
// set no such name, so their own connections do not count. Sorted by id, two results can be
// compared directly to see whether a connection was kept or replaced.
std::vector<int> TestDatabase::programBackends() const
{
    PgConn admin = adminConnection(QStringLiteral("postgres"));
    const QByteArray sql = QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = '%1' "
                                          "AND application_name = 'addressbook' ORDER BY pid")
                               .arg(name_)
                               .toUtf8();
    PgResult result(PQexec(admin.get(), sql.constData()));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        fail(QStringLiteral("cannot list the connections: %1").arg(pgError(result.get())));
    std::vector<int> pids;
    pids.reserve(static_cast<std::size_t>(PQntuples(result.get())));
    for (int r = 0; r < PQntuples(result.get()); ++r)
        pids.push_back(QByteArray(PQgetvalue(result.get(), r, 0)).toInt());
    return pids;
}
