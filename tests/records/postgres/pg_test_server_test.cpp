// The tests' own server: stopping it ends the server and removes its folder even when pg_ctl
// cannot stop it, so a run that was cut short leaves nothing running behind.
#include "records/postgres/pg_connection.h"
#include "tests/support/pg_server.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

bool answers(const PgServerPlace &server)
{
    const QString uri = QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?connect_timeout=2&sslmode=disable")
                            .arg(server.port);
    const PgConn conn(PQconnectdb(uri.toUtf8().constData()));
    return PQstatus(conn.get()) == CONNECTION_OK;
}

TEST(PgTestServer, StoppingEndsTheServerAndRemovesItsFolderEvenWhenPgCtlFails)
{
    TempDir parent;
    // The server's user must reach the folder inside.
    QFile::setPermissions(parent.path(QString()),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    const QString dir = parent.path(QStringLiteral("pg"));
    const PgServerPlace server = startPgServer(dir);
    ASSERT_TRUE(answers(server));

    // pg_ctl refuses a pid file it cannot read.
    QFile pidFile(QDir(dir).filePath(QStringLiteral("data/postmaster.pid")));
    ASSERT_TRUE(pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_GT(pidFile.write("not a process\n"), 0);
    pidFile.close();
    try {
        stopPgServer(dir);
        ADD_FAILURE() << "pg_ctl stopped a server whose pid file it cannot read";
    } catch (const std::exception &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String("pg_ctl"))) << error.what();
    }
    EXPECT_FALSE(QFile::exists(dir));
    EXPECT_FALSE(answers(server));
}

} // namespace
