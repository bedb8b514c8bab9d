/*
 * Sets up and runs DAViCal by calling the command-line programs of PostgreSQL and Apache. start()
 * brings up the database when it is not running, writes the configuration files and starts Apache;
 * stopHttp() ends Apache alone, so the address books outlast it until the destructor stops the
 * database. The three flags record which steps have succeeded and so what later calls skip or have
 * to end. For tests running as root, the database commands run as postgres and Apache's workers as
 * www-data, which is why owners and permissions are set along the way.
 */
#include "tests/support/davical_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace {

// Both output channels are merged, and the last 400 bytes are folded into one line for the
// message. Only a normal exit with code 0 within two minutes counts as success.
bool run(const QString &program, const QStringList &arguments, QString *error, const QString &inFolder = {})
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (!inFolder.isEmpty())
        child.setWorkingDirectory(inFolder);
    child.start(program, arguments);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        *error = QStringLiteral("%1 %2 failed: %3")
                     .arg(program, arguments.value(0), QString::fromUtf8(child.readAll().right(400)).simplified());
        return false;
    }
    return true;
}

// As the postgres user, which initdb needs when the tests run as root.
bool asPostgres(const QStringList &command, QString *error, const QString &inFolder = {})
{
    // Without root there is no changing of users: the cluster then belongs to whoever runs the
    // tests.
    if (::geteuid() != 0)
        return run(command.front(), command.mid(1), error, inFolder);
    return run(QStringLiteral("runuser"), QStringList{"-u", "postgres", "--"} + command, error, inFolder);
}

// The folder names are sorted, so with 15 and 16 installed this gives the one of 16. The result
// ends in a slash for the program's name to follow; it is empty when no version is there.
QString postgresBin()
{
    const QStringList found = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return found.isEmpty() ? QString() : QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(found.last());
}

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Besides writing all bytes it sets mode 0644, since Apache's workers may run as another user than
// the one writing the file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
           && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// The folder and its files readable by the postgres and www-data users, the cluster theirs.
bool openTo(const QString &folder, const QString &pgFolder, QString *error)
{
    // A QTemporaryDir is open to its owner alone; the other users need read and enter rights to
    // reach what lies inside.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    if (!QDir().mkpath(pgFolder)) {
        *error = QStringLiteral("no folder for DAViCal's database");
        return false;
    }
    // initdb has to own the folder it fills, and only root can give it away. For any other user it
    // already has the right owner.
    if (::geteuid() == 0)
        if (const passwd *postgres = ::getpwnam("postgres"))
            if (::chown(QFile::encodeName(pgFolder).constData(), postgres->pw_uid, postgres->pw_gid) != 0) {
                *error = QStringLiteral("the database folder could not be given to postgres");
                return false;
            }
    return true;
}

} // namespace

DavicalServer::DavicalServer(QString folder, QString user, QString password)
    : folder_(std::move(folder))
    , user_(std::move(user))
    , password_(std::move(password))
{
}

// Apache goes first because its PHP pages use the database. The immediate mode skips an orderly
// shutdown, and a failure is ignored because a destructor has nobody to report it to.
DavicalServer::~DavicalServer()
{
    stopHttp();
    if (databaseUp_) {
        QString ignored;
        asPostgres({postgresBin() + "pg_ctl", "-D", folder_ + "/pg/data", "-m", "immediate", "-w", "stop"}, &ignored);
    }
}

// Starts the cluster, and at the first call also creates it, DAViCal's schema and the one user.
// The order is fixed: the script needs a running server, and the user's row needs the script's
// tables.
bool DavicalServer::startDatabase(QString *error)
{
    const QString bin = postgresBin();
    if (bin.isEmpty()) {
        *error = QStringLiteral("PostgreSQL's server programs are not installed");
        return false;
    }
    const QString pg = folder_ + "/pg";
    if (!databaseMade_) {
        if (!openTo(folder_, pg, error)
            || !asPostgres(
                {bin + "initdb", "-D", pg + "/data", "-E", "UTF8", "--locale=C.UTF-8", "-A", "trust", "-U", "postgres"},
                error))
            return false;
        pgPort_ = freePort();
    }
    // The Unix socket goes into the cluster's own folder with -k, and -w returns once the server
    // accepts connections, so the next commands can use it at once.
    if (!asPostgres({bin + "pg_ctl", "-D", pg + "/data", "-l", pg + "/server.log", "-w", "-o",
                     QStringLiteral("-k %1 -c listen_addresses=127.0.0.1 -p %2").arg(pg).arg(pgPort_), "start"},
                    error))
        return false;
    // Set before the schema is made, so that the destructor also stops a cluster whose set-up
    // failed half-way.
    databaseUp_ = true;
    if (databaseMade_)
        return true;
    const QString port = QString::number(pgPort_);
    // The script's PostgreSQL programs take host and port from these variables; without them they
    // would look for the machine's default server.
    if (!asPostgres({"env", "PGHOST=127.0.0.1", "PGPORT=" + port, "/usr/share/davical/dba/create-database.sh",
                     "davical", "admin-pw"},
                    error, pg))
        return false;
    const QString sql = QStringLiteral("insert into usr(username,password,fullname,email) values('%1','**%2','%1',"
                                       "'%1@example.org'); insert into principal(type_id,user_no,displayname,"
                                       "default_privileges) select 1,user_no,'%1',0::bit(24) from usr where "
                                       "username='%1'")
                            .arg(user_, password_);
    // ON_ERROR_STOP makes a failing statement end psql with a non-zero code, which is how run()
    // notices it.
    if (!asPostgres({"psql", "-h", "127.0.0.1", "-p", port, "-qXAt", "-v", "ON_ERROR_STOP=1", "-c", sql, "davical"},
                    error))
        return false;
    // Set last, so it stands for a cluster with its schema and user complete.
    databaseMade_ = true;
    return true;
}

// Can be called again after stopHttp(): a running database is left alone, while the files are
// written anew, since apache.conf holds the port.
bool DavicalServer::start(quint16 port, QString *error)
{
    if (!databaseUp_ && !startDatabase(error))
        return false;
    // The folder becomes part of the server name in prepend.php. With /tmp/x, DAViCal builds
    // /etc/davical/../../tmp/x/davical-conf.php, which is /tmp/x/davical-conf.php. That file then
    // puts the plain name back for the rest of the request.
    const QByteArray dir = folder_.toUtf8();
    const bool written =
        writeFile(folder_ + "/davical-conf.php",
                  "<?php\n$c->pg_connect[] = \"dbname=davical user=davical_app host=127.0.0.1 port="
                      + QByteArray::number(pgPort_)
                      + "\";\n$c->domain_name = '127.0.0.1';\n"
                        "$c->admin_email = 'admin@example.org';\n"
                        "// The name given to find this file, put back for the rest.\n"
                        "$_SERVER['SERVER_NAME'] = '127.0.0.1';\n")
        && writeFile(folder_ + "/prepend.php",
                     "<?php\n// DAViCal reads /etc/davical/NAME-conf.php for a server named NAME: this one's own.\n"
                     "$_SERVER['SERVER_NAME'] = '../.."
                         + dir + "/davical';\n")
        && writeFile(folder_ + "/apache.conf",
                     "ServerName 127.0.0.1\nListen 127.0.0.1:" + QByteArray::number(port) + "\nPidFile " + dir
                         + "/apache.pid\nMutex file:" + dir + " default\nDefaultRuntimeDir " + dir + "\nErrorLog " + dir
                         + "/apache-error.log\nLogLevel warn\n"
                         + (::geteuid() == 0 ? "User www-data\nGroup www-data\n" : "")
                         + "LoadModule mpm_prefork_module /usr/lib/apache2/modules/mod_mpm_prefork.so\n"
                           "LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so\n"
                           "LoadModule rewrite_module /usr/lib/apache2/modules/mod_rewrite.so\n"
                           "LoadModule mime_module /usr/lib/apache2/modules/mod_mime.so\n"
                           "TypesConfig /dev/null\n"
                           "LoadModule php_module /usr/lib/apache2/modules/libphp8.2.so\n"
                           "StartServers 2\nMinSpareServers 1\nMaxSpareServers 4\n"
                           "DocumentRoot /usr/share/davical/htdocs\n"
                           "<Directory /usr/share/davical/htdocs>\n  AcceptPathInfo On\n  Require all granted\n"
                           "</Directory>\n<FilesMatch \"\\.php$\">\n  SetHandler application/x-httpd-php\n"
                           "</FilesMatch>\nphp_admin_value auto_prepend_file "
                         + dir
                         + "/prepend.php\nRewriteEngine On\n"
                           "RewriteRule ^/\\.well-known/(.*)$ /caldav.php/.well-known/$1 [NC,PT]\n");
    if (!written) {
        *error = QStringLiteral("DAViCal's configuration could not be written");
        return false;
    }
    // Apache goes on in the background after this command returns, so the caller still has to wait
    // until it answers.
    if (!run(QStringLiteral("apache2"), {"-f", folder_ + "/apache.conf", "-k", "start"}, error))
        return false;
    httpUp_ = true;
    return true;
}

void DavicalServer::stopHttp()
{
    if (!httpUp_)
        return;
    httpUp_ = false;
    QString ignored;
    // The same path as PidFile in apache.conf; the loop below watches it for ten seconds at most
    // (200 times 50 ms).
    const QString pidFile = folder_ + "/apache.pid";
    run(QStringLiteral("apache2"), {"-f", folder_ + "/apache.conf", "-k", "stop"}, &ignored);
    // Stopping returns before the server has gone; its pid file goes last.
    for (int i = 0; i < 200 && QFile::exists(pidFile); ++i)
        QThread::msleep(50);
}
