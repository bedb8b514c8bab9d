/*
 * Turns Qt Network's asynchronous replies into blocking calls, one request at a time. send()
 * checks the address, has sendOnce() make each hop, and decides from the status whether to return
 * the answer, follow a redirect or throw. sendOnce() builds the request, runs a local event loop
 * until the reply finishes or is aborted, and passes the body to the reader or keeps a capped part
 * of it. Both depend on origin_, which the first URL sent sets and a redirect up to https moves:
 * the Authorization header goes only to that host and port.
 */
#include "sync/dav_client.h"

#include "base/failure.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

int defaultPort(const QUrl &url)
{
    return url.port(url.scheme() == u"https" ? 443 : 80);
}

// What Qt Network holds of an answer before it is read, and the largest piece read at once.
constexpr qint64 kPieceBytes = qint64{256} * 1024;
// A body no reader takes (an error's, a PUT's) is kept this far, for messages.
constexpr qint64 kKeptBodyBytes = qint64{64} * 1024;

} // namespace

QString shownUrl(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo);
}

QString shownStatus(const DavReply &reply)
{
    // The reason is the server's text and ends up in messages, so it is cut to 80 characters,
    // loses control characters and has its blanks collapsed. Status 403 with "Forbidden" gives
    // "403 Forbidden"; with nothing printable left it gives just "403".
    QString words;
    for (const QChar c : reply.reason.left(80))
        if (c.isPrint())
            words += c;
    words = words.simplified();
    return words.isEmpty() ? QString::number(reply.status) : QStringLiteral("%1 %2").arg(reply.status).arg(words);
}

DavClient::DavClient(DavClientSettings settings)
    : settings_(std::move(settings))
{
    // Redirects must come back as plain 3xx answers, because send() applies its own rules to them.
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // sendOnce() owns each reply through a unique_ptr; deletion by the manager as well would free
    // it twice.
    manager_.setAutoDeleteReplies(false);
}

// Connections kept open end here, and what Qt Network left to delete later (the TLS sockets with
// their OpenSSL state) goes now: a command-line run has no event loop after the sync.
DavClient::~DavClient()
{
    manager_.clearConnectionCache();
    // The null receiver means the deferred deletes of all objects in this thread, not just the
    // manager's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void DavClient::checkAllowed(const QUrl &url) const
{
    if (!url.isValid() || url.host().isEmpty())
        throw Failure(QStringLiteral("%1 is not an address of a server").arg(quoted(shownUrl(url))));
    if (url.scheme() == u"https")
        return;
    if (url.scheme() != u"http")
        throw Failure(QStringLiteral("%1 is neither http nor https").arg(quoted(shownUrl(url))));
    if (!isLoopback(url.host()) && !settings_.insecureHttp)
        throw Failure(QStringLiteral("%1 is plain http to another machine; the password and the contacts would "
                                     "cross the network unencrypted (use https, or --insecure-http)")
                          .arg(quoted(shownUrl(url))));
}

bool DavClient::sameOrigin(const QUrl &a, const QUrl &b) const
{
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

DavReply DavClient::send(const QByteArray &verb, const QUrl &url, const QByteArray &body,
                         const std::vector<std::pair<QByteArray, QByteArray>> &headers, const DavBodyReader &reader)
{
    // Set once, by the first URL asked. A later send() to another host therefore goes out without
    // credentials.
    if (origin_.isEmpty())
        origin_ = url;
    QUrl target = url;
    for (int redirects = 0;; ++redirects) {
        // Runs for each hop, before anything is sent, so a redirect target meets the same rules as
        // the first address.
        checkAllowed(target);
        DavReply reply = sendOnce(verb, target, body, headers, reader);
        // A 401 is turned into advice only when there was no password to send. With a password it
        // is returned like any other answer, and the caller sees that it was refused.
        if (reply.status == 401 && settings_.credentials.password.isEmpty()) {
            const QString host = origin_.host();
            if (settings_.credentials.user.isEmpty())
                throw Failure(QStringLiteral("the server at %1 asks for a user name and password, and none was "
                                             "given (name the user with --user or in the URL, and store the "
                                             "password with --store-password or in ~/.netrc)")
                                  .arg(host));
            const QString why = settings_.passwordNotFoundWhy;
            throw Failure(
                QStringLiteral("no password found for %1 at %2 (store one with --store-password or in "
                               "~/.netrc)%3")
                    .arg(settings_.credentials.user, host, why.isEmpty() ? QString() : QStringLiteral("; ") + why));
        }
        // 304 lies in the 3xx range but is no redirect, so it is returned as an answer.
        if (reply.status < 300 || reply.status >= 400 || reply.status == 304)
            return reply;
        const QUrl next = reply.url;
        // sendOnce() leaves the URL empty when a 3xx has no Location; with nowhere to go, the
        // answer is returned as it is.
        if (next.isEmpty())
            return reply;
        // The count starts at 0 and is tested before following: the redirects seen at 0 to 4 are
        // followed, and a sixth answer that redirects again throws. At most six requests go out
        // per call.
        if (redirects == 5)
            throw Failure(QStringLiteral("the server at %1 redirects too often").arg(quoted(shownUrl(url))));
        const bool upward = target.scheme() == u"http" && next.scheme() == u"https";
        if (next.scheme() != target.scheme() && !upward)
            throw Failure(
                QStringLiteral("the server redirects from %1 to %2; a redirect keeps its scheme or goes up to https")
                    .arg(quoted(shownUrl(target)), quoted(shownUrl(next))));
        const bool sameHost = next.host().compare(origin_.host(), Qt::CaseInsensitive) == 0;
        // The port is compared only when the scheme stays the same. Going up from http to https
        // normally changes it from 80 to 443, which sameOrigin() would refuse.
        if (!sameHost || (!upward && !sameOrigin(next, origin_)))
            throw Failure(QStringLiteral("the server redirects to another host, %1; the password is sent only to "
                                         "the server named, so give that address if it is the one meant")
                              .arg(quoted(shownUrl(next))));
        // Without this move the next hop, on port 443, would not match an origin on port 80, and
        // sendOnce() would leave out the Authorization header.
        if (upward)
            origin_ = next;
        target = next;
    }
}

DavReply DavClient::sendOnce(const QByteArray &verb, const QUrl &url, const QByteArray &body,
                             const std::vector<std::pair<QByteArray, QByteArray>> &headers, const DavBodyReader &reader)
{
    // Counted per hop: a call that follows two redirects adds three.
    ++requests_;
    QUrl plain = url;
    // User info in the URL is not passed on to Qt; the credentials sent are those in the settings.
    plain.setUserInfo(QString());
    QNetworkRequest request(plain);
    request.setTransferTimeout(settings_.timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!body.isEmpty())
        request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value); // a Content-Type given here replaces the one above
    // The header goes out with the first request instead of waiting for a 401. It is sent with an
    // empty password too, as "user:", and a 401 to that leads to the "no password found" message
    // in send().
    if (!settings_.credentials.user.isEmpty() && sameOrigin(url, origin_)) {
        const QByteArray pair = (settings_.credentials.user + u':' + settings_.credentials.password).toUtf8();
        request.setRawHeader("Authorization", "Basic " + pair.toBase64());
    }
    if (url.scheme() == u"https") {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!settings_.caCertificates.isEmpty())
            tls.addCaCertificates(settings_.caCertificates);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        // A run of the tool is short: no TLS session is kept for a later one, nor shared.
        tls.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
        tls.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
        tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
        request.setSslConfiguration(tls);
    }

    QNetworkReply *reply = manager_.sendCustomRequest(request, verb, body);
    // Declared before the loop and so destroyed after it: the connections made with the loop as
    // context are gone before the reply is deleted, and no signal can reach the dead locals they
    // capture.
    std::unique_ptr<QNetworkReply> owned(reply);
    // Qt Network reads ahead only this far; the rest waits in the socket until it is read here.
    // A request with a body takes the size only once it is under way (Qt 6.4), so it is given
    // again as soon as its body starts going out, before any answer can come.
    reply->setReadBufferSize(kPieceBytes);
    const auto bounded = [reply] { reply->setReadBufferSize(kPieceBytes); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, bounded);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, bounded);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, bounded);
    QEventLoop loop;
    bool tooLarge = false;
    bool timedOut = false;
    bool givenUp = false;
    // Holds what the reader threw until the event loop has returned, since an exception must not
    // pass through Qt's signal delivery.
    std::exception_ptr readerFailed;
    qint64 received = 0;
    QByteArray kept;
    const auto giveUp = [&] {
        // Set before abort(), which can emit signals at once; the flag keeps readArrived() from
        // reading on.
        givenUp = true;
        reply->abort();
    };
    // Each piece goes to the reader (a 2xx answer's, when there is one) or is kept up to a small
    // cap; what is received and what the reader holds both count against the size cap.
    const auto readArrived = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool toReader = reader && status >= 200 && status < 300;
        while (!givenUp && reply->isOpen() && reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(kPieceBytes);
            received += piece.size();
            qint64 held = received;
            if (toReader) {
                try {
                    // The larger of the two figures counts. With a cap of 256 MB, a reader that
                    // reports 300 MB after 80 MB received ends the request.
                    held = std::max(held, reader(piece));
                } catch (...) {
                    readerFailed = std::current_exception();
                    giveUp();
                    return;
                }
            } else if (kept.size() < kKeptBodyBytes) {
                // Bytes past the small cap are dropped but still counted in received, so an
                // endless error page also runs into the size cap.
                kept += piece.left(kKeptBodyBytes - kept.size());
            }
            if (held > settings_.maxAnswerBytes) {
                tooLarge = true;
                giveUp();
            }
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, readArrived);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer timeout counts only silence; this one bounds a server that trickles.
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        giveUp();
    });
    // Started anew for each hop, so a redirected request has the full time again.
    whole.start(settings_.timeoutMs);
    // The finished signal of a reply that is already done may have passed, and exec() would then
    // wait for it until the timer ran out.
    if (!reply->isFinished())
        loop.exec();
    // Takes the bytes still buffered when the reply finished. After giveUp() it reads nothing.
    readArrived();

    const QString where = quoted(shownUrl(url));
    // The order of these checks matters: giveUp() leaves the reply with a cancelled error whatever
    // its cause, so the reader's exception and the size cap must be tested before the error is
    // taken for a timeout.
    if (readerFailed)
        std::rethrow_exception(readerFailed);
    const qint64 capMb = settings_.maxAnswerBytes / (qint64{1024} * 1024);
    if (tooLarge && received > settings_.maxAnswerBytes)
        throw Failure(QStringLiteral("the answer from %1 is larger than %2 MB and was not read").arg(where).arg(capMb));
    if (tooLarge)
        throw Failure(QStringLiteral("the answer from %1 would take more than %2 MB of memory to read (one value or "
                                     "one listing too large) and was not read")
                          .arg(where)
                          .arg(capMb));
    if (timedOut || reply->error() == QNetworkReply::OperationCanceledError
        || reply->error() == QNetworkReply::TimeoutError)
        throw Failure(QStringLiteral("%1 did not answer within %2 s (--timeout bounds each request as a whole, from "
                                     "sending it to the last byte of its answer)")
                          .arg(where)
                          .arg(settings_.timeoutMs / 1000));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status decides here, not reply->error(), because Qt also sets an error for answers such
    // as 404, which the caller is to receive. No status means that no HTTP answer came, as when
    // the connection or the TLS handshake failed.
    if (!status.isValid())
        throw Failure(QStringLiteral("%1 could not be reached: %2").arg(where, reply->errorString()));

    DavReply result;
    result.status = status.toInt();
    result.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    result.body = std::move(kept);
    result.etag = reply->rawHeader("ETag");
    result.url = url;
    if (result.status >= 300 && result.status < 400) {
        const QByteArray location = reply->rawHeader("Location");
        result.url = location.isEmpty() ? QUrl() : url.resolved(QUrl::fromEncoded(location));
    }
    return result;
}
