/*
 * Drives the address book tool against a CardDAV server and checks the server's side through
 * separate curl requests. A test first starts the server and writes the login file, then runs the
 * tool, with prepare() giving each child process the fixture's own home folder. Cards are read,
 * stored, changed and deleted directly on the server, each write carrying a precondition header.
 * Output from tool() and the server listing gathers in outputs_, which the password check searches
 * at the end.
 */
#include "tests/sync/sync_fixture.h"

#include "tests/support/child_processor_limit.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

// The paths for book and home come from dir, which works because the class declares dir before
// them. The server is only constructed here, not started.
SyncFixture::SyncFixture(DavServerKind kind)
    : server(kind)
    , book(dir.path(QStringLiteral("book.sqlite")))
    , home(dir.path(QStringLiteral("home")))
{
    QDir().mkpath(home);
}

SyncFixture::~SyncFixture() = default;

void SyncFixture::startServer()
{
    // A fatal assertion leaves only this function, so the calling test runs on unless it checks
    // for the failure itself.
    ASSERT_TRUE(server.start()) << "The CardDAV server for the sync tests could not start: "
                                << server.error().toStdString();
}

void SyncFixture::writeNetrc(const QString &password)
{
    const QString path = home + QStringLiteral("/.netrc");
    QFile netrc(path);
    // Truncating lets a test call this again to replace the password.
    ASSERT_TRUE(netrc.open(QIODevice::WriteOnly | QIODevice::Truncate));
    netrc.write(QStringLiteral("machine 127.0.0.1 login %1 password %2\n")
                    .arg(QLatin1String(DavServer::kUser), password)
                    .toUtf8());
    netrc.close();
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
}

namespace {

// Must run before the process starts, since a running child no longer picks up a changed
// environment.
void prepare(QProcess &process, const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" ADDRESSBOOK_LSAN_SUPPRESSIONS));
    process.setProcessEnvironment(environment);
    limitProcessorTime(process, 60);
}

} // namespace

SyncRun SyncFixture::tool(const QStringList &arguments, const QByteArray &input, int limitMs)
{
    QProcess process;
    prepare(process, home);
    // With a launcher of {a, b}, the command becomes: a b TOOL arguments.
    if (launcher.isEmpty())
        process.start(QStringLiteral(ADDRESSBOOK_TOOL), arguments);
    else
        process.start(launcher.front(), launcher.mid(1) + QStringList{QStringLiteral(ADDRESSBOOK_TOOL)} + arguments);
    process.write(input);
    // Closing the channel gives the tool end of input once the written bytes are sent, so a tool
    // reading to the end does not hang.
    process.closeWriteChannel();
    SyncRun run;
    // A timeout, a failed start or a crash all leave status at -1.
    if (!process.waitForFinished(limitMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        // Waits for the killed child to end, so that what it printed before can still be read
        // below.
        process.waitForFinished();
    } else {
        run.status = process.exitCode();
    }
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    outputs_ << QString::fromUtf8(run.out) << run.err;
    return run;
}

SyncRun SyncFixture::sync(const QStringList &extra, bool withUrl)
{
    QStringList arguments{QStringLiteral("sync"), book};
    if (withUrl)
        arguments << server.collection();
    if (server.kind() == DavServerKind::RadicaleTls)
        arguments << QStringLiteral("--ca") << server.caFile();
    return tool(arguments + extra);
}

// The caller owns the process and must wait for it, as destroying a running QProcess kills it.
std::unique_ptr<QProcess> SyncFixture::startSync(const QStringList &extra)
{
    auto process = std::make_unique<QProcess>();
    prepare(*process, home);
    QStringList arguments{QStringLiteral("sync"), book, server.collection()};
    if (server.kind() == DavServerKind::RadicaleTls)
        arguments << QStringLiteral("--ca") << server.caFile();
    process->start(QStringLiteral(ADDRESSBOOK_TOOL), arguments + extra);
    return process;
}

QMap<QString, ServerCard> SyncFixture::serverCards()
{
    const QByteArray ask = "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><getetag/></prop></propfind>";
    const CurlReply listed =
        curlRequest(server, "PROPFIND", server.collection(), ask, {"Depth: 1", "Content-Type: application/xml"});
    QMap<QString, ServerCard> cards;
    EXPECT_EQ(listed.status, 207) << listed.body.toStdString();
    QXmlStreamReader xml(listed.body);
    QStringList hrefs;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"href")
            hrefs << QUrl::fromPercentEncoding(xml.readElementText().toUtf8());
    // Hrefs begin with a slash, so the root loses its trailing one: "root/" and "/c/a.vcf" join as
    // "root/c/a.vcf".
    const QString root = server.root().chopped(1);
    for (const QString &href : hrefs) {
        // A Depth 1 listing includes the collection itself, whose path ends in a slash and is no
        // card.
        if (href.endsWith(u'/'))
            continue;
        const CurlReply got = curlRequest(server, "GET", root + href);
        EXPECT_EQ(got.status, 200) << href.toStdString();
        cards.insert(href, {got.etag, got.body});
    }
    outputs_ << QString::fromUtf8(listed.body);
    return cards;
}

int SyncFixture::putCard(const QString &name, const QByteArray &card, const QByteArray &etag)
{
    // A leading slash marks a full server path, such as a key from serverCards(); other names go
    // under the collection.
    const QString url = name.startsWith(u'/') ? server.root().chopped(1) + name : server.collection() + name;
    QList<QByteArray> headers{"Content-Type: text/vcard; charset=utf-8"};
    headers << (etag.isEmpty() ? QByteArray("If-None-Match: *") : "If-Match: " + etag);
    return curlRequest(server, "PUT", url, card, headers).status;
}

int SyncFixture::deleteCard(const QString &path, const QByteArray &etag)
{
    return curlRequest(server, "DELETE", server.root().chopped(1) + path, {}, {"If-Match: " + etag}).status;
}

int SyncFixture::changeCard(const QByteArray &holding, const QByteArray &from, const QByteArray &to)
{
    const auto cards = serverCards();
    // Only the first match in path order is changed, though every occurrence of the old text in it
    // is replaced.
    for (auto it = cards.begin(); it != cards.end(); ++it)
        if (it->card.contains(holding)) {
            QByteArray changed = it->card;
            changed.replace(from, to);
            return putCard(it.key(), changed, it->etag);
        }
    return 0;
}

void SyncFixture::checkNoPasswordShown() const
{
    for (const QString &output : outputs_)
        EXPECT_FALSE(output.contains(QLatin1String(DavServer::kPassword)))
            << "the password shows in: " << output.toStdString();
}

// Values go in unescaped, and extra must consist of whole lines ending in CRLF. Given "Ann" and
// family "Lee" yield FN:Ann Lee but N:Lee;Ann;;; because N puts the family name first.
QByteArray phoneCard(const QString &uid, const QString &given, const QString &family, const QString &city,
                     const QByteArray &extra)
{
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid.toUtf8() + "\r\nFN:" + (given + u' ' + family).toUtf8()
                      + "\r\nN:" + family.toUtf8() + ";" + given.toUtf8() + ";;;\r\n";
    if (!city.isEmpty())
        card += "ADR;TYPE=HOME:;;;" + city.toUtf8() + ";;;\r\n";
    return card + extra + "END:VCARD\r\n";
}
