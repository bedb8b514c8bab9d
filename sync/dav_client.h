// HTTP for the sync, one request at a time, with Qt Network: custom verbs (PROPFIND, REPORT,
// MKCOL), a time limit on every request, a cap on the size of every answer, redirects followed
// by our own rule and credentials sent only to the server they belong to.
//
// The rules on where a request may go:
//   - https always; http only to a loopback address unless insecure http was allowed;
//   - a redirect keeps the scheme or goes up from http to https, and stays on the host and port
//     the user named (credentials are never sent elsewhere; another host is refused, naming it);
//   - at most five redirects per request.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <utility>
#include <vector>

struct DavCredentials {
    QString user;
    QString password; // never shown in any message
};

struct DavClientSettings {
    int timeoutMs = 30000;
    qint64 maxAnswerBytes = qint64{256} * 1024 * 1024;
    bool insecureHttp = false;
    QList<QSslCertificate> caCertificates; // beside the system's, when given
    DavCredentials credentials;
};

struct DavReply {
    int status = 0;
    QByteArray body;
    QByteArray etag; // the ETag header, quotes included
    QUrl url;        // where the answer came from, after redirects
};

class DavClient {
public:
    explicit DavClient(DavClientSettings settings);
    ~DavClient();
    DavClient(const DavClient &) = delete;
    DavClient &operator=(const DavClient &) = delete;

    // Sends one request and waits for its answer. Throws Failure when no answer came (the server
    // is not there, the time ran out, the answer is too large, TLS failed, a redirect broke the
    // rules); an answer of any status is returned.
    DavReply send(const QByteArray &verb, const QUrl &url, const QByteArray &body = {},
                  const std::vector<std::pair<QByteArray, QByteArray>> &headers = {});

    // Refuses a URL the rules above do not let the sync reach. Throws Failure.
    void checkAllowed(const QUrl &url) const;

    int requestsSent() const { return requests_; }

private:
    DavReply sendOnce(const QByteArray &verb, const QUrl &url, const QByteArray &body,
                      const std::vector<std::pair<QByteArray, QByteArray>> &headers);
    bool sameOrigin(const QUrl &a, const QUrl &b) const;

    DavClientSettings settings_;
    QNetworkAccessManager manager_;
    QUrl origin_; // the host the credentials belong to: the first one asked
    int requests_ = 0;
};

// The URL without its user info, for messages.
QString shownUrl(const QUrl &url);
