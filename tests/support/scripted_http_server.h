// A small HTTP server on a loopback port, in a thread of its own, that answers from a script:
// for the answers real servers do not give on request (broken or huge XML, a truncated
// listing, a redirect elsewhere, silence, an endless or trickled body). Each answer closes its
// connection.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>

#include <functional>

class QTcpSocket;

struct ScriptedRequest {
    QByteArray method;
    QByteArray path;
    QByteArray headers; // as sent, one per line
    QByteArray body;
};

struct ScriptedAnswer {
    int status = 200;
    QByteArray headers; // extra header lines, each ended by CRLF
    QByteArray body;
    bool silent = false; // never answers
    // A body that goes on after `body`, without a length: each call gives the next piece, an
    // empty one ends it. Pieces go as fast as the client reads them, or one per `pauseMs`.
    std::function<QByteArray()> more = {};
    int pauseMs = 0;
};

class ScriptedHttpServer {
public:
    using Script = std::function<ScriptedAnswer(const ScriptedRequest &)>;

    explicit ScriptedHttpServer(Script script);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer &) = delete;
    ScriptedHttpServer &operator=(const ScriptedHttpServer &) = delete;

    quint16 port() const { return port_; }
    // Bytes of `more` pieces sent so far, over all answers.
    qint64 streamedBytes() const;
    QByteArray url(const char *path = "/") const;
    QList<ScriptedRequest> requests() const;

private:
    void serve();
    void stream(QTcpSocket *socket, const ScriptedAnswer &answer);

    Script script_;
    QThread thread_;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QList<ScriptedRequest> requests_;
    qint64 streamed_ = 0;
};
