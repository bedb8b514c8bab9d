/*
 * Runs a real CardDAV server for one test and speaks HTTP to it through the curl program. start()
 * picks a free loopback port and hands over to launch(), which prepares the folder, starts the
 * server, polls it with waitUntilUp() and has the address book made. The password file,
 * certificate, configuration and store stay in the temporary folder between launches, and a port_
 * other than 0 marks a server that was started before. Failures come back as false with a line in
 * error_, while retryable_ tells start() whether a new port is worth a second attempt.
 */
#include "tests/support/dav_server.h"

#include "tests/support/davical_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <iostream>

namespace {

// Listening on port 0 lets the system choose the port. The probe closes on return, so the port is
// free again but not reserved for the server that is about to bind it. The result is 0 when
// nothing could be listened on.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Success means a normal exit with code 0 within 60 seconds. A program that is not installed also
// ends up in the failure branch, since waitForFinished() returns false when the start failed.
bool run(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess child;
    child.start(program, arguments);
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        *error =
            QStringLiteral("%1 failed: %2").arg(program, QString::fromUtf8(child.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

// Replaces what the file held; a write that takes fewer bytes than given counts as a failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

DavServer::DavServer(DavServerKind kind)
    : kind_(kind)
{
}

// The temporary folder is deleted after this body has run, so whatever still works in it has to
// end here first.
DavServer::~DavServer()
{
    stop();
    // stop() ends DAViCal's Apache but not its database, which is stopped by this object's
    // destructor while the folder still exists.
    davical_.reset();
}

QString DavServer::root() const
{
    const char *scheme = kind_ == DavServerKind::RadicaleTls ? "https" : "http";
    return QStringLiteral("%1://127.0.0.1:%2/").arg(QLatin1String(scheme)).arg(port_);
}

// Each path is fixed by its server's layout. The user's name is written out here, so it has to
// change together with kUser.
QString DavServer::collectionPath() const
{
    switch (kind_) {
    case DavServerKind::Xandikos:
        return QStringLiteral("/user/contacts/addressbook/");
    case DavServerKind::Davical:
        return QStringLiteral("/caldav.php/ann/contacts/");
    default:
        return QStringLiteral("/ann/contacts/");
    }
}

QString DavServer::collection() const
{
    return root().chopped(1) + collectionPath();
}

QString DavServer::caFile() const
{
    // A self-signed certificate is its own issuer, so a client trusts the server's certificate
    // itself.
    return dir_.filePath(selfSigned_ ? QStringLiteral("server.pem") : QStringLiteral("ca.pem"));
}

// Leaves server.key and server.pem under the names the Radicale configuration uses. With a CA it
// takes three openssl calls: the CA, the server's request, and the signing of that request. The
// subjectAltName holds the IP address because clients reach the server by address and compare that
// entry with it.
bool DavServer::makeTls()
{
    const QString dir = dir_.path();
    const QString openssl = QStringLiteral("openssl");
    if (selfSigned_)
        return run(openssl,
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1", "-keyout", dir + "/server.key", "-out", dir + "/server.pem"},
                   &error_);
    return run(openssl,
               {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                "-subj", "/CN=Test CA", "-keyout", dir + "/ca.key", "-out", dir + "/ca.pem"},
               &error_)
           && run(openssl,
                  {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                   "/CN=127.0.0.1", "-keyout", dir + "/server.key", "-out", dir + "/server.csr"},
                  &error_)
           && writeFile(dir + "/ext.cnf", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
           && run(openssl,
                  {"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
                   "-CAcreateserial", "-days", "2", "-extfile", dir + "/ext.cnf", "-out", dir + "/server.pem"},
                  &error_);
}

bool DavServer::start()
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder for the server");
        return false;
    }
    if (port_ != 0)
        return launch(false); // back on its folder and port after stop()
    port_ = freePort();
    if (launch(true))
        return true;
    // Failures before the server runs, such as a missing htpasswd, would be the same on another
    // port.
    if (!retryable_)
        return false;
    // A loaded machine can keep a server from its port for long, or another test take the port
    // meanwhile: once more, on a new port.
    std::cerr << error_.toStdString() << "; starting it once more on a new port\n";
    // Clears the process of the first attempt but keeps the folder, so the password file and
    // certificate are used again.
    stop();
    port_ = freePort();
    return launch(true);
}

// `first` is true while the server has still to be set up: the configuration is written and the
// address book made. A restart passes false and finds both in the folder.
bool DavServer::launch(bool first)
{
    retryable_ = false;
    const QString dir = dir_.path();
    if (kind_ == DavServerKind::Davical) {
        // Kept over stop(), so the database and its contents are there when Apache comes back.
        if (!davical_)
            davical_ = std::make_unique<DavicalServer>(dir, QLatin1String(kUser), QLatin1String(kPassword));
        if (!davical_->start(port_, &error_))
            return false;
        return waitUntilUp() && (!first || makeAddressBook());
    }
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // Appended, so a restart keeps the earlier output; waitUntilUp() quotes the end of this log
    // when the server ends too soon.
    process_->setStandardOutputFile(dir + "/server.log", QIODevice::Append);
    if (kind_ == DavServerKind::Xandikos) {
        process_->start(QStringLiteral("xandikos"),
                        {"--defaults", "-d", dir + "/store", "-l", "127.0.0.1", "-p", QString::number(port_)});
    } else {
        if (first) {
            if (!QFile::exists(dir + "/users")
                && !run(QStringLiteral("htpasswd"), {"-B", "-b", "-c", dir + "/users", kUser, kPassword}, &error_))
                return false;
            if (kind_ == DavServerKind::RadicaleTls && !QFile::exists(dir + "/server.pem") && !makeTls())
                return false;
            // The port is part of the configuration, so a second attempt on a new port has to
            // write it again, unlike the users and the certificate.
            QByteArray config = "[server]\nhosts = 127.0.0.1:" + QByteArray::number(port_) + "\n";
            if (kind_ == DavServerKind::RadicaleTls)
                config += "ssl = True\ncertificate = " + (dir + "/server.pem").toUtf8()
                          + "\nkey = " + (dir + "/server.key").toUtf8() + "\n";
            config += "[auth]\ntype = htpasswd\nhtpasswd_filename = " + (dir + "/users").toUtf8()
                      + "\nhtpasswd_encryption = bcrypt\n[storage]\nfilesystem_folder = " + (dir + "/store").toUtf8()
                      + "\n[logging]\nlevel = info\n";
            if (!writeFile(dir + "/config", config)) {
                error_ = QStringLiteral("the server's configuration could not be written");
                return false;
            }
        }
        process_->start(QStringLiteral("radicale"), {"--config", dir + "/config"});
    }
    if (!process_->waitForStarted(10000)) {
        error_ =
            QStringLiteral("%1 could not be started: %2").arg(QLatin1String(nameOf(kind_)), process_->errorString());
        return false;
    }
    if (!waitUntilUp())
        return false;
    // Xandikos makes its own address book because of --defaults; the others are asked for one.
    return !first || kind_ == DavServerKind::Xandikos || makeAddressBook();
}

// The request names both resource types, since a plain collection would not be an address book.
// Only 201 (Created) counts; a status of 0 in the message means that curl brought no answer.
bool DavServer::makeAddressBook()
{
    const QByteArray mkcol = "<?xml version=\"1.0\"?><mkcol xmlns=\"DAV:\" "
                             "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><set><prop><resourcetype>"
                             "<collection/><C:addressbook/></resourcetype></prop></set></mkcol>";
    const CurlReply made = curlRequest(*this, "MKCOL", collection(), mkcol, {"Content-Type: application/xml"});
    if (made.status != 201) {
        error_ =
            QStringLiteral("%1 did not make the address book (%2)").arg(QLatin1String(nameOf(kind_))).arg(made.status);
        return false;
    }
    return true;
}

// Each round checks that the process still runs, then that the port accepts a connection, and then
// that a PROPFIND gets 207 (Multi-Status). An open port alone does not show that the server can
// answer requests yet.
bool DavServer::waitUntilUp()
{
    // A bound for a loaded machine (a dozen tests starting servers at once), not for a quiet one.
    constexpr int kWaitMs = 90000;
    QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        // DAViCal has no process_, so for it only the deadline ends the waiting.
        if (process_ && process_->state() != QProcess::Running) {
            QFile log(dir_.filePath(QStringLiteral("server.log")));
            log.open(QIODevice::ReadOnly);
            error_ = QStringLiteral("%1 ended at start: %2")
                         .arg(QLatin1String(nameOf(kind_)), QString::fromUtf8(log.readAll().right(300)).simplified());
            retryable_ = true; // its port taken meanwhile, say
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port_);
        if (probe.waitForConnected(200)) {
            probe.disconnectFromHost();
            // Xandikos makes its address book as it starts; ask for it until it is there.
            const QString asked = kind_ == DavServerKind::Xandikos  ? collection()
                                  : kind_ == DavServerKind::Davical ? root() + "caldav.php/"
                                                                    : root();
            if (curlRequest(*this, "PROPFIND", asked, {}, {"Depth: 0"}).status == 207)
                return true;
        }
        QThread::msleep(50);
    }
    error_ = QStringLiteral("%1 did not answer on port %2 within %3 s")
                 .arg(QLatin1String(nameOf(kind_)))
                 .arg(port_)
                 .arg(kWaitMs / 1000);
    retryable_ = true;
    return false;
}

// Asks the process to end and kills it after five seconds. port_ and the folder stay as they are,
// which is what lets start() bring the server back; a second call finds nothing left to end.
void DavServer::stop()
{
    if (davical_)
        davical_->stopHttp();
    if (!process_)
        return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    process_.reset();
}

// "-D -" puts the headers on standard output ahead of the body, so one stream carries the whole
// reply. When curl fails or takes too long, the status stays 0.
CurlReply curlRequest(const DavServer &server, const QByteArray &method, const QString &url, const QByteArray &body,
                      const QList<QByteArray> &headers)
{
    QStringList arguments{"-s", "-S", "-X", QString::fromLatin1(method), "-D", "-", "--max-time", "30"};
    if (server.needsPassword())
        arguments << "-u"
                  << QStringLiteral("%1:%2").arg(QLatin1String(DavServer::kUser), QLatin1String(DavServer::kPassword));
    if (server.kind() == DavServerKind::RadicaleTls)
        arguments << "--cacert" << server.caFile();
    for (const QByteArray &header : headers)
        arguments << "-H" << QString::fromUtf8(header);
    if (!body.isEmpty())
        arguments << "--data-binary"
                  << "@-";
    arguments << url;
    QProcess curl;
    curl.start(QStringLiteral("curl"), arguments);
    curl.write(body);
    curl.closeWriteChannel();
    CurlReply reply;
    if (!curl.waitForFinished(60000))
        return reply;
    const QByteArray out = curl.readAllStandardOutput();
    // Headers of each answer, then the body of the last.
    qsizetype at = 0;
    // An interim or repeated answer puts several header blocks before the body. With "100
    // Continue" followed by "207 Multi-Status", the first round sets 100 and the second 207, and
    // `at` ends up at the body.
    while (out.mid(at, 5) == "HTTP/") {
        const qsizetype end = out.indexOf("\r\n\r\n", at);
        if (end < 0)
            break;
        const QList<QByteArray> lines = out.mid(at, end - at).split('\n');
        reply.status = lines.front().split(' ').value(1).toInt();
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes; the quotes around the tag stay.
        for (const QByteArray &line : lines)
            if (line.toLower().startsWith("etag:"))
                reply.etag = line.mid(5).trimmed();
        at = end + 4;
    }
    reply.body = out.mid(at);
    return reply;
}
