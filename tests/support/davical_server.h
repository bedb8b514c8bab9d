// DAViCal (Debian's package) for the sync's tests: Apache with PHP from a configuration of the
// test's own, over a PostgreSQL cluster of its own, both in one folder and on loopback ports.
// The machine's /etc/davical/config.php is neither read nor changed: DAViCal reads
// /etc/davical/NAME-conf.php first for a server named NAME, and a file PHP runs before each
// request names this folder's configuration so, for this server alone.
#pragma once

#include <QString>

class DavicalServer {
public:
    // `folder` is the server's own, empty at first; `user` and `password` its one user's.
    DavicalServer(QString folder, QString user, QString password);
    ~DavicalServer();
    DavicalServer(const DavicalServer &) = delete;
    DavicalServer &operator=(const DavicalServer &) = delete;

    // The database (made at the first call) and Apache on `port`; false with `error` set.
    bool start(quint16 port, QString *error);
    // Apache only; start() brings it back.
    void stopHttp();

private:
    bool startDatabase(QString *error);

    QString folder_;
    QString user_;
    QString password_;
    quint16 pgPort_ = 0;
    bool databaseMade_ = false;
    bool databaseUp_ = false;
    bool httpUp_ = false;
};
