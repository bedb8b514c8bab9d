// The sync's HTTP side against answers real servers give only in trouble: a listing cut into
// parts (507), broken, huge or silent answers, redirects elsewhere or down from https, and
// plain http to another machine.
#include "base/failure.h"
#include "sync/carddav_collection.h"
#include "sync/carddav_discovery.h"
#include "sync/dav_client.h"
#include "tests/support/scripted_http_server.h"

#include <gtest/gtest.h>

namespace {

QByteArray member(const QByteArray &href, const char *etag)
{
    return QByteArray("<d:response><d:href>") + href + "</d:href><d:propstat><d:prop><d:getetag>" + etag
           + "</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

// The prefix d is bound here, so the fragments from member() are valid XML only inside this
// element.
QByteArray multistatus(const QByteArray &inside)
{
    return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">" + inside + "</d:multistatus>";
}

// 207 is the status of a WebDAV multistatus; the refusals pass their own.
ScriptedAnswer xml(const QByteArray &body, int status = 207)
{
    return {status, "Content-Type: application/xml\r\n", body, false};
}

// Failure's message, or a test failure when `run` did not fail.
QString failureOf(const std::function<void()> &run)
{
    // Just Failure is caught, so another exception type still fails the test under its own
    // message. When nothing is thrown, the empty text returned also fails the caller's check for a
    // phrase.
    try {
        run();
    } catch (const Failure &failure) {
        return failure.message();
    }
    ADD_FAILURE() << "no failure";
    return {};
}

TEST(DavProtocol, ATruncatedListingIsAskedAgainFromItsToken)
{
    QByteArray full; // the server's own address, as a full URL in an href
    ScriptedHttpServer server([&full](const ScriptedRequest &request) {
        const QByteArray collectionPart = "<d:response><d:href>/book/</d:href>"
                                          "<d:status>HTTP/1.1 507 Insufficient Storage</d:status></d:response>";
        if (request.body.contains("<d:sync-token></d:sync-token>"))
            return xml(multistatus(member("/book/a.vcf", "\"1\"") + member("/book/b%20c.vcf", "\"2\"") + collectionPart
                                   + "<d:sync-token>t1</d:sync-token>"));
        if (request.body.contains("<d:sync-token>t1</d:sync-token>"))
            return xml(multistatus(member(full + "/book/d.vcf", "\"3\"")
                                   + "<d:response><d:href>/book/a.vcf</d:href><d:status>HTTP/1.1 404 Not "
                                     "Found</d:status></d:response>"
                                   + member("/book/", "\"collection\"") + "<d:sync-token>t2</d:sync-token>"));
        return xml({}, 500);
    });
    full = server.url("");
    DavClient client({});
    CardDavCollection collection(client, QUrl(QString::fromLatin1(server.url("/book/"))));
    const RemoteListing listing = collection.changesSince(QString());
    EXPECT_TRUE(listing.complete);
    EXPECT_EQ(listing.syncToken, QStringLiteral("t2"));
    EXPECT_EQ(listing.present, (std::map<QString, QString>{{"/book/b c.vcf", "\"2\""}, {"/book/d.vcf", "\"3\""}}));
    EXPECT_EQ(listing.removed, QStringList{"/book/a.vcf"});
    EXPECT_EQ(server.requests().size(), 2);
}

// A server that keeps no sync tokens refuses the sync-collection report in one of several ways;
// each time the cards are listed with their ETags instead.
TEST(DavProtocol, AServerWithoutSyncTokensIsListedByETags)
{
    // The same fallback has to work for these six statuses, each against a fresh server.
    for (const int refused : {400, 403, 404, 405, 409, 501}) {
        SCOPED_TRACE(refused);
        ScriptedHttpServer server([refused](const ScriptedRequest &request) {
            if (request.method == "REPORT")
                return xml("<error xmlns=\"DAV:\"/>", refused);
            // The collection lists itself beside its one card and has to be left out of the
            // result.
            return xml(multistatus(member("/book/", "\"c\"") + member("/book/a.vcf", "\"1\"")));
        });
        DavClient client({});
        CardDavCollection collection(client, QUrl(QString::fromLatin1(server.url("/book/"))));
        const RemoteListing listing = collection.changesSince(QString());
        EXPECT_TRUE(listing.complete);
        EXPECT_TRUE(listing.syncToken.isEmpty());
        EXPECT_EQ(listing.present, (std::map<QString, QString>{{"/book/a.vcf", "\"1\""}}));
        // Fatal, since back() below needs a request to look at: one refused REPORT, then one
        // PROPFIND.
        ASSERT_EQ(server.requests().size(), 2);
        EXPECT_EQ(server.requests().back().method, "PROPFIND");
    }
}

TEST(DavProtocol, AListingThatNeverMovesOnIsRefused)
{
    // The answer says there is more to come but hands back the token it was asked with, so a
    // client that simply went on would ask forever.
    ScriptedHttpServer server([](const ScriptedRequest &) {
        return xml(multistatus("<d:response><d:href>/book/</d:href><d:status>HTTP/1.1 507 x</d:status></d:response>"
                               "<d:sync-token>same</d:sync-token>"));
    });
    DavClient client({});
    CardDavCollection collection(client, QUrl(QString::fromLatin1(server.url("/book/"))));
    EXPECT_TRUE(failureOf([&] { collection.changesSince(QStringLiteral("same")); }).contains("again and again"));
}

TEST(DavProtocol, AnswersThatCannotBeReadFailTheSync)
{
    const struct {
        const char *name;
        ScriptedAnswer answer;
        const char *says;
    } cases[] = {
        {"malformed XML", xml("<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>"), "not well-formed"},
        {"an entity bomb",
         xml("<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
             "<d:multistatus xmlns:d=\"DAV:\">&b;</d:multistatus>"),
         "document type"},
        {"huge", xml(multistatus(QByteArray(qsizetype{3} * 1024 * 1024, ' '))), "than 1 MB"},
        {"silent", {200, {}, {}, true}, "did not answer within 1 s"},
        {"a server error", xml("oops", 500), "answered 500"},
        {"another host", {301, "Location: http://127.0.0.2:9/book/\r\n", {}, false}, "another host"},
        {"another host with a password in the address",
         {301, "Location: http://eve:secret@127.0.0.2:9/book/\r\n", {}, false},
         "another host"},
        {"to another scheme", {302, "Location: ftp://127.0.0.1/book/\r\n", {}, false}, "keeps its scheme"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server([&](const ScriptedRequest &) { return c.answer; });
        DavClientSettings settings;
        settings.maxAnswerBytes = qint64{1024} * 1024;
        settings.timeoutMs = 1000;
        settings.credentials = {QStringLiteral("ann"), QStringLiteral("secret-word")};
        DavClient client(settings);
        CardDavCollection collection(client, QUrl(QString::fromLatin1(server.url("/book/"))));
        const QString message = failureOf([&] { collection.listEtags(); });
        EXPECT_TRUE(message.contains(QLatin1String(c.says))) << message.toStdString();
        EXPECT_FALSE(message.contains("secret")) << message.toStdString();
    }
}

TEST(DavProtocol, RedirectsStayOnTheHostAndMayGoUpToHttps)
{
    ScriptedHttpServer target([](const ScriptedRequest &request) {
        // The Location is a bare path and has to be resolved against the address that was asked.
        if (request.path == "/.well-known/carddav")
            return ScriptedAnswer{301, "Location: /dav/\r\n", {}, false};
        // No principal or home set is named here: the resource is itself an address book, and
        // discovery has to accept it as the one found.
        return xml(multistatus("<d:response><d:href>/dav/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
                               "<c:addressbook xmlns:c=\"urn:ietf:params:xml:ns:carddav\"/></d:resourcetype>"
                               "<d:displayname>Phone</d:displayname></d:prop>"
                               "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"));
    });
    DavClientSettings settings;
    settings.credentials = {QStringLiteral("ann"), QStringLiteral("pw")};
    DavClient client(settings);
    const auto books = findAddressBooks(client, QUrl(QString::fromLatin1(target.url("/.well-known/carddav"))));
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books.front().name, QStringLiteral("Phone"));
    EXPECT_EQ(books.front().url.path(), QStringLiteral("/dav/"));
    // The password went to the host named, each time.
    for (const ScriptedRequest &request : target.requests())
        EXPECT_TRUE(request.headers.contains("Authorization: Basic " + QByteArray("ann:pw").toBase64()));
}

TEST(DavProtocol, PlainHttpGoesOnlyToThisMachineUnlessAllowed)
{
    DavClient strict({});
    EXPECT_NO_THROW(strict.checkAllowed(QUrl("http://127.0.0.1:5232/")));
    EXPECT_NO_THROW(strict.checkAllowed(QUrl("http://localhost/")));
    EXPECT_NO_THROW(strict.checkAllowed(QUrl("http://[::1]/")));
    EXPECT_NO_THROW(strict.checkAllowed(QUrl("https://dav.example.org/")));
    for (const char *away : {"http://dav.example.org/", "http://192.168.1.10/", "http://10.0.0.1:5232/"})
        EXPECT_TRUE(failureOf([&] { strict.checkAllowed(QUrl(away)); }).contains("--insecure-http")) << away;
    EXPECT_TRUE(failureOf([&] { strict.checkAllowed(QUrl("file:///etc/passwd")); }).contains("not an address"));
    DavClientSettings lax;
    lax.insecureHttp = true;
    EXPECT_NO_THROW(DavClient(lax).checkAllowed(QUrl("http://dav.example.org/")));
    EXPECT_NO_THROW(DavClient(lax).checkAllowed(QUrl("http://192.168.1.10/")));
}

// A new card goes up with If-None-Match: *, a change with If-Match; a weak ETag answered to a
// PUT says nothing about the bytes stored, so it is neither kept nor sent back.
TEST(DavProtocol, WritesAreConditionalAndAWeakETagIsNotKept)
{
    ScriptedHttpServer server([](const ScriptedRequest &request) {
        if (request.path == "/book/weak.vcf")
            return ScriptedAnswer{201, "ETag: W/\"x\"\r\n", {}, false};
        return ScriptedAnswer{204, "ETag: \"strong-2\"\r\n", {}, false};
    });
    DavClient client({});
    CardDavCollection collection(client, QUrl(QString::fromLatin1(server.url("/book/"))));
    QString etag = QStringLiteral("unset");
    EXPECT_EQ(collection.put(QStringLiteral("/book/weak.vcf"), "BEGIN:VCARD\r\nEND:VCARD\r\n", {}, &etag),
              WriteOutcome::Done);
    EXPECT_TRUE(etag.isEmpty()) << etag.toStdString();
    EXPECT_EQ(collection.put(QStringLiteral("/book/strong.vcf"), "BEGIN:VCARD\r\nEND:VCARD\r\n",
                             QStringLiteral("\"strong-1\""), &etag),
              WriteOutcome::Done);
    EXPECT_EQ(etag, QStringLiteral("\"strong-2\""));
    EXPECT_EQ(collection.remove(QStringLiteral("/book/strong.vcf"), etag), WriteOutcome::Done);
    const QList<ScriptedRequest> sent = server.requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[0].headers.contains("If-None-Match: *")) << sent[0].headers.toStdString();
    EXPECT_FALSE(sent[0].headers.contains("If-Match"));
    EXPECT_TRUE(sent[1].headers.contains("If-Match: \"strong-1\"")) << sent[1].headers.toStdString();
    EXPECT_EQ(sent[2].method, "DELETE");
    EXPECT_TRUE(sent[2].headers.contains("If-Match: \"strong-2\"")) << sent[2].headers.toStdString();
}

} // namespace
