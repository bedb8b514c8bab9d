// addressbook-tool sync against a server that misbehaves as no real one does on request: an
// endless answer (the tool gives it up at its size cap, its memory bounded whatever the shape),
// a body trickled a byte at a time (given up at --timeout, which bounds the request as a whole),
// hrefs on another host or outside the address book (skipped and named, never taken for its
// cards), and a first request refused (its status said). No run lets a Qt warning through.
#include "tests/support/book_fixture.h"
#include "tests/support/scripted_http_server.h"
#include "tests/sync/sync_fixture.h"

#include <QDeadlineTimer>
#include <QThread>

#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

constexpr qint64 kAnswerCapBytes = qint64{256} * 1024 * 1024; // the tool's cap on one answer
constexpr qsizetype kPieceBytes = qsizetype{64} * 1024;       // what the server sends at a time

QByteArray multistatusOpening()
{
    return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">";
}

ScriptedAnswer xml(const QByteArray &body, int status = 207)
{
    return {status, "Content-Type: application/xml\r\n", body, false, {}, 0};
}

// Every line the tool wrote is its own: no warning of Qt's slips through.
void expectOnlyOwnLines(const QString &err)
{
    for (const QString &line : err.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith(QLatin1String("addressbook-tool: "))) << line.toStdString();
}

struct Measured {
    int status = -1;
    long peakKb = 0;
    QString err;
};

// The tool run as a child whose peak resident memory the system reports when it ends.
Measured runMeasured(const SyncFixture &f, const QStringList &arguments)
{
    const QString errFile = f.dir.path(QStringLiteral("err.txt"));
    std::vector<std::string> args{ADDRESSBOOK_TOOL};
    args.reserve(arguments.size() + 1);
    for (const QString &arg : arguments)
        args.push_back(arg.toStdString());
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"HOME=" + f.home.toStdString(), "PATH=/usr/bin:/bin",
                                 "LSAN_OPTIONS=suppressions=" ADDRESSBOOK_LSAN_SUPPRESSIONS};
    std::vector<char *> envp;
    envp.reserve(env.size() + 1);
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    Measured measured;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "the tool could not be started";
        return measured;
    }
    // A bound on a child that never ends, not a measure of how long it takes.
    QDeadlineTimer deadline(240000);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (deadline.hasExpired()) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            ADD_FAILURE() << "the tool did not end";
            break;
        }
        QThread::msleep(20);
    }
    measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.peakKb = usage.ru_maxrss;
    measured.err = QString::fromUtf8(TempDir::read(errFile));
    return measured;
}

class HostileServer : public ::testing::Test {
protected:
    void SetUp() override { makeBook(f.book, {row("Ann", "Here")}); }

    SyncFixture f{DavServerKind::Xandikos}; // its folders only: no server is started
};

// The first answer never ends, in several shapes: each is given up at the cap, and the tool's
// memory stays well under one and a half times the cap.
TEST_F(HostileServer, AnEndlessAnswerIsGivenUpAtTheCapInBoundedMemory)
{
#ifdef ADDRESSBOOK_SANITIZED_TESTS
    GTEST_SKIP() << "the sanitizers' own memory hides the tool's; the normal build measures it";
#endif
    const struct {
        const char *shape;
        QByteArray opening;
        QByteArray repeated;
        const char *says;
    } cases[] = {
        {"one endless unknown element", multistatusOpening() + "<d:response><x:junk xmlns:x=\"urn:x\">",
         QByteArray(kPieceBytes, 'a'), "more than 256 MB of memory"},
        {"endless small responses", multistatusOpening(),
         "<d:response><d:href>/b/a</d:href><d:propstat><d:prop><d:getetag>1</d:getetag></d:prop><d:status>HTTP/1.1 "
         "200 OK</d:status></d:propstat></d:response>",
         "more than 256 MB of memory"},
        {"one endless card",
         multistatusOpening() + "<d:response><d:href>/b/a.vcf</d:href><d:propstat><d:prop><c:address-data>",
         QByteArray(kPieceBytes, 'v'), "more than 256 MB of memory"},
        {"one endless href", multistatusOpening() + "<d:response><d:href>", QByteArray(kPieceBytes, 'h'),
         "more than 256 MB of memory"},
        {"endless elements it does not read", multistatusOpening(),
         "<x:junk xmlns:x=\"urn:x\">" + QByteArray(kPieceBytes - 4096, 'j') + "</x:junk>", "larger than 256 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        const QByteArray piece =
            c.repeated.size() >= 1024 ? c.repeated : c.repeated.repeated(kPieceBytes / c.repeated.size());
        ScriptedHttpServer server([&](const ScriptedRequest &) {
            ScriptedAnswer answer = xml(c.opening);
            answer.more = [piece] { return QByteArray(piece); }; // a copy each time, the same bytes
            return answer;
        });
        const Measured run =
            runMeasured(f, {"sync", f.book, QString::fromLatin1(server.url("/b/")), "--timeout", "600"});
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
        expectOnlyOwnLines(run.err);
        EXPECT_LT(qint64{run.peakKb} * 1024, kAnswerCapBytes * 3 / 2) << "peak " << run.peakKb / 1024 << " MB";
        std::cout << c.shape << ": the tool's peak resident memory " << run.peakKb / 1024 << " MB, "
                  << server.streamedBytes() / (qint64{1024} * 1024) << " MB sent\n";
        // It was given up at the cap, not read to some later end.
        EXPECT_LT(server.streamedBytes(), kAnswerCapBytes * 2);
    }
}

// One byte at a time, forever as far as a request's time limit goes: the server ends the body
// only after four times --timeout, so a tool that bounded only silence would read it all and
// complain of the XML instead.
TEST_F(HostileServer, ATrickledAnswerIsGivenUpAtTheTimeout)
{
    ScriptedHttpServer server([](const ScriptedRequest &) {
        ScriptedAnswer answer = xml(multistatusOpening());
        auto left = std::make_shared<int>(4000 / 50);
        answer.more = [left] { return --*left > 0 ? QByteArray(" ") : QByteArray(); };
        answer.pauseMs = 50;
        return answer;
    });
    const SyncRun run = f.tool({"sync", f.book, QString::fromLatin1(server.url("/b/")), "--timeout", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("did not answer within 1 s (--timeout bounds each request as a whole"))
        << run.err.toStdString();
    expectOnlyOwnLines(run.err);
}

TEST_F(HostileServer, ARefusedFirstRequestSaysItsStatus)
{
    for (const int status : {403, 412, 500, 507}) {
        SCOPED_TRACE(status);
        ScriptedHttpServer server([status](const ScriptedRequest &) { return xml("<error xmlns=\"DAV:\"/>", status); });
        const SyncRun run = f.tool({"sync", f.book, QString::fromLatin1(server.url("/b/"))});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("(it answered %1").arg(status))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("neither an address book")) << run.err.toStdString();
        expectOnlyOwnLines(run.err);
    }
}

// An address book whose listings also name a card on another host and one in another
// collection of this server: only its own card comes into the book, the others are named.
TEST_F(HostileServer, HrefsElsewhereAreSkippedAndNamed)
{
    const QByteArray card = phoneCard("bea-1", "Bea", "Own");
    const auto response = [](const QByteArray &href, const QByteArray &inside) {
        return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + inside
               + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    };
    ScriptedHttpServer server([&](const ScriptedRequest &request) {
        const QByteArray foreign[] = {"http://elsewhere.example/b/far.vcf", "/other/near.vcf"};
        const bool withCards = request.body.contains("address-data");
        QByteArray members;
        for (const QByteArray &href : {QByteArray("/b/own.vcf"), foreign[0], foreign[1]})
            members +=
                response(href, "<d:getetag>\"1\"</d:getetag>"
                                   + (withCards ? "<c:address-data>" + card + "</c:address-data>" : QByteArray()));
        const QByteArray self = response("/b/", "<d:resourcetype><d:collection/><c:addressbook/></d:resourcetype>"
                                                "<d:sync-token>t1</d:sync-token>");
        if (request.method == "PROPFIND" && request.headers.contains("Depth: 0"))
            return xml(multistatusOpening() + self + "</d:multistatus>");
        if (request.method == "PROPFIND" || request.method == "REPORT")
            return xml(multistatusOpening() + self + members + "<d:sync-token>t1</d:sync-token></d:multistatus>");
        return ScriptedAnswer{405, {}, {}, false, {}, 0};
    });
    QFile::remove(f.book);
    makeBook(f.book, {});
    for (const QStringList &mode : {QStringList{}, QStringList{"--etags-only"}}) {
        SCOPED_TRACE(mode.join(u' ').toStdString());
        const SyncRun run = f.tool(QStringList{"sync", f.book, QString::fromLatin1(server.url("/b/"))} + mode);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(readBook(f.book), (std::vector<Row>{row("Bea", "Own")}));
        EXPECT_TRUE(run.err.contains("skipped 2 cards the server named outside the address book"))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("\"http://elsewhere.example/b/far.vcf\"")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("\"/other/near.vcf\"")) << run.err.toStdString();
        expectOnlyOwnLines(run.err);
    }
}

} // namespace
