// Real CardDAV servers for the sync's tests: Debian's Radicale (with an htpasswd user, plainly
// or behind TLS with a CA made at set-up), Xandikos (no authentication) or DAViCal (Apache, PHP
// and a PostgreSQL cluster of its own, with a user in its database), each on a loopback
// port in a temporary folder of its own, stopped when the fixture goes. An address book is made
// in it at start.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class DavicalServer;
#include <ostream>

enum class DavServerKind { Radicale, RadicaleTls, Xandikos, Davical };

inline const char *nameOf(DavServerKind kind)
{
    switch (kind) {
    case DavServerKind::Radicale:
        return "Radicale";
    case DavServerKind::RadicaleTls:
        return "RadicaleTls";
    case DavServerKind::Xandikos:
        return "Xandikos";
    case DavServerKind::Davical:
        return "Davical";
    }
    return "?";
}
inline void PrintTo(DavServerKind kind, std::ostream *out)
{
    *out << nameOf(kind);
}

class DavServer {
public:
    static constexpr const char *kUser = "ann";
    static constexpr const char *kPassword = "Wh1sk3r-pa55";

    explicit DavServer(DavServerKind kind);
    ~DavServer();
    DavServer(const DavServer &) = delete;
    DavServer &operator=(const DavServer &) = delete;

    // For the TLS server: one self-signed certificate, as a home server has, instead of a CA of
    // its own; caFile() is that certificate then. Before start().
    void useSelfSignedCertificate() { selfSigned_ = true; }

    // Starts the server and makes the address book; false with `error()` saying why in one line.
    // A server that ends at start or does not answer on its port in time is started once more on
    // another port, which the test's log says.
    bool start();
    // Ends the server process; start() again brings it back on the same folder and port.
    void stop();

    DavServerKind kind() const { return kind_; }
    bool needsPassword() const { return kind_ != DavServerKind::Xandikos; }
    QString root() const;       // "http://127.0.0.1:PORT/"
    QString collection() const; // the address book's URL
    QString collectionPath() const;
    QString caFile() const; // the CA that signed the TLS server's certificate, or that certificate
    const QString &error() const { return error_; }
    QString folder() const { return dir_.path(); }
    quint16 port() const { return port_; }
    // Makes the address book at collection() with MKCOL: false, with error(), when refused.
    bool makeAddressBook();

private:
    bool makeTls();
    bool launch(bool first);
    bool waitUntilUp();

    DavServerKind kind_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    std::unique_ptr<DavicalServer> davical_;
    quint16 port_ = 0;
    QString error_;
    bool retryable_ = false;
    bool selfSigned_ = false;
};

// A plain HTTP client for the tests, independent of the sync's own (curl): what a phone or a web
// address book does to the server.
struct CurlReply {
    int status = 0;
    QByteArray etag;
    QByteArray body;
};
CurlReply curlRequest(const DavServer &server, const QByteArray &method, const QString &url,
                      const QByteArray &body = {}, const QList<QByteArray> &headers = {});
