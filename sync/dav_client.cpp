#include "sync/dav_client.h"

#include "base/failure.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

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

} // namespace

QString shownUrl(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo);
}

DavClient::DavClient(DavClientSettings settings)
    : settings_(std::move(settings))
{
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager_.setAutoDeleteReplies(false);
}

// Connections kept open end here, and what Qt Network left to delete later (the TLS sockets with
// their OpenSSL state) goes now: a command-line run has no event loop after the sync.
DavClient::~DavClient()
{
    manager_.clearConnectionCache();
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
                         const std::vector<std::pair<QByteArray, QByteArray>> &headers)
{
    if (origin_.isEmpty())
        origin_ = url;
    QUrl target = url;
    for (int redirects = 0;; ++redirects) {
        checkAllowed(target);
        DavReply reply = sendOnce(verb, target, body, headers);
        if (reply.status < 300 || reply.status >= 400 || reply.status == 304)
            return reply;
        const QUrl next = reply.url;
        if (next.isEmpty())
            return reply;
        if (redirects == 5)
            throw Failure(QStringLiteral("the server at %1 redirects too often").arg(quoted(shownUrl(url))));
        const bool upward = target.scheme() == u"http" && next.scheme() == u"https";
        if (next.scheme() != target.scheme() && !upward)
            throw Failure(
                QStringLiteral("the server redirects from %1 to %2; a redirect keeps its scheme or goes up to https")
                    .arg(quoted(shownUrl(target)), quoted(shownUrl(next))));
        const bool sameHost = next.host().compare(origin_.host(), Qt::CaseInsensitive) == 0;
        if (!sameHost || (!upward && !sameOrigin(next, origin_)))
            throw Failure(QStringLiteral("the server redirects to another host, %1; the password is sent only to "
                                         "the server named, so give that address if it is the one meant")
                              .arg(quoted(shownUrl(next))));
        if (upward)
            origin_ = next;
        target = next;
    }
}

DavReply DavClient::sendOnce(const QByteArray &verb, const QUrl &url, const QByteArray &body,
                             const std::vector<std::pair<QByteArray, QByteArray>> &headers)
{
    ++requests_;
    QUrl plain = url;
    plain.setUserInfo(QString());
    QNetworkRequest request(plain);
    request.setTransferTimeout(settings_.timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!body.isEmpty())
        request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value); // a Content-Type given here replaces the one above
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
    std::unique_ptr<QNetworkReply> owned(reply);
    QEventLoop loop;
    bool tooLarge = false;
    QByteArray answer;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        answer += reply->readAll();
        if (answer.size() > settings_.maxAnswerBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer timeout counts only silence; this one bounds a server that trickles.
    QTimer whole;
    whole.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&whole, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    whole.start(settings_.timeoutMs * 4);
    if (!reply->isFinished())
        loop.exec();
    answer += reply->readAll();

    const QString where = quoted(shownUrl(url));
    if (tooLarge || answer.size() > settings_.maxAnswerBytes)
        throw Failure(QStringLiteral("the answer from %1 is larger than %2 MB and was not read")
                          .arg(where)
                          .arg(settings_.maxAnswerBytes / (qint64{1024} * 1024)));
    if (timedOut || reply->error() == QNetworkReply::OperationCanceledError
        || reply->error() == QNetworkReply::TimeoutError)
        throw Failure(QStringLiteral("%1 did not answer within %2 s").arg(where).arg(settings_.timeoutMs / 1000));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw Failure(QStringLiteral("%1 could not be reached: %2").arg(where, reply->errorString()));

    DavReply result;
    result.status = status.toInt();
    result.body = std::move(answer);
    result.etag = reply->rawHeader("ETag");
    result.url = url;
    if (result.status >= 300 && result.status < 400) {
        const QByteArray location = reply->rawHeader("Location");
        result.url = location.isEmpty() ? QUrl() : url.resolved(QUrl::fromEncoded(location));
    }
    return result;
}
