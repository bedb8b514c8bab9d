// HTTP for the sync, one request at a time, with Qt Network: custom verbs (PROPFIND, REPORT,
// MKCOL), a time limit on every request as a whole (from sending it to the last byte of its
// answer), a cap on the size of every answer (read as it arrives, never held beyond the cap),
// redirects followed by our own rule and credentials sent only to the server they belong to.
//
// The rules on where a request may go:
//   - https always; http only to a loopback address unless insecure http was allowed;
//   - a redirect keeps the scheme or goes up from http to https, and stays on the host and port
//     the user named (credentials are never sent elsewhere; another host is refused, naming it);
//   - at most five redirects per request.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

struct DavCredentials {
    QString user;
    QString password; // never shown in any message; empty when none was found
};

struct DavClientSettings {
    int timeoutMs = 30000;
    qint64 maxAnswerBytes = qint64{256} * 1024 * 1024;
    bool insecureHttp = false;
    QList<QSslCertificate> caCertificates; // beside the system's, when given
    DavCredentials credentials;
    QString passwordNotFoundWhy; // when none was found for a reason worth saying (the keyring did not answer)
};

struct DavReply {
    int status = 0;
    QString reason;  // the status line's words ("Forbidden"), as the server wrote them
    QByteArray body; // empty when a reader took it
    QByteArray etag; // the ETag header, quotes included
    QUrl url;        // where the answer came from, after redirects
};

// Takes a successful (2xx) answer's body a piece at a time as it arrives, in place of
// DavReply::body, and returns how many bytes of memory it holds so far, which the size cap
// counts as well. Throws Failure to give the answer up.
using DavBodyReader = std::function<qint64(QByteArrayView piece)>;

class DavClient {
public:
    explicit DavClient(DavClientSettings settings);
    ~DavClient();
    DavClient(const DavClient &) = delete;
    DavClient &operator=(const DavClient &) = delete;

    // Sends one request and waits for its answer. Throws Failure when no answer came (the server
    // is not there, the time ran out, the answer is too large, TLS failed, a redirect broke the
    // rules) or when the server asks for a password none was found for; an answer of any other
    // status is returned. A body other than a 2xx one's is kept only up to a small cap.
    DavReply send(const QByteArray &verb, const QUrl &url, const QByteArray &body = {},
                  const std::vector<std::pair<QByteArray, QByteArray>> &headers = {}, const DavBodyReader &reader = {});

    // Refuses a URL the rules above do not let the sync reach. Throws Failure.
    void checkAllowed(const QUrl &url) const;

    int requestsSent() const { return requests_; }
    // Requests another client with these settings sent on this one's behalf (one of several
    // connections), counted here too.
    void countRequests(int sent) { requests_ += sent; }
    const DavClientSettings &settings() const { return settings_; }

private:
    DavReply sendOnce(const QByteArray &verb, const QUrl &url, const QByteArray &body,
                      const std::vector<std::pair<QByteArray, QByteArray>> &headers, const DavBodyReader &reader);
    bool sameOrigin(const QUrl &a, const QUrl &b) const;

    DavClientSettings settings_;
    QNetworkAccessManager manager_;
    QUrl origin_; // the host the credentials belong to: the first one asked
    int requests_ = 0;
};

// The URL without its user info, for messages.
QString shownUrl(const QUrl &url);

// "403 Forbidden": the status and the server's words for it, for messages.
QString shownStatus(const DavReply &reply);
