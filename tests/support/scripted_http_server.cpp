/*
 * Runs a QTcpServer on thread_, which collects each request until its body is complete, records
 * it, calls the script and writes the answer. The constructor returns only once the port is known,
 * so url() works at once. The script and the pieces of `more` run on the server's thread, while a
 * test reads requests() and streamedBytes() from its own; mutex_ guards what both touch.
 */
#include "tests/support/scripted_http_server.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

ScriptedHttpServer::ScriptedHttpServer(Script script)
    : script_(std::move(script))
{
    // Holds the constructor until the thread has set port_, which is then not written again and so
    // needs no lock.
    QSemaphore listening;
    QObject::connect(&thread_, &QThread::started, [this, &listening] {
        auto *server = new QTcpServer();
        server->listen(QHostAddress::LocalHost, 0);
        port_ = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                // A request may arrive over several readyRead signals, so the bytes gathered so
                // far live as long as the connection's handler.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    ScriptedRequest request;
                    const QList<QByteArray> lines = buffer->left(end).split('\n');
                    const QList<QByteArray> first = lines.front().trimmed().split(' ');
                    request.method = first.value(0);
                    request.path = first.value(1);
                    qsizetype length = 0;
                    for (const QByteArray &line : lines.mid(1)) {
                        request.headers += line.trimmed() + '\n';
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                    // Waits for the whole body: with the blank line at 40 and a Content-Length of
                    // 5, nothing is answered before 49 bytes are in. Without that header the
                    // length stays 0.
                    if (buffer->size() < end + 4 + length)
                        return;
                    request.body = buffer->mid(end + 4, length);
                    buffer->clear();
                    {
                        // The lock ends before the script runs, so a script may itself call
                        // requests() or streamedBytes() without a deadlock.
                        QMutexLocker lock(&mutex_);
                        requests_.append(request);
                    }
                    const ScriptedAnswer answer = script_(request);
                    // The socket stays open, so the client waits until it gives up or the server
                    // goes.
                    if (answer.silent)
                        return;
                    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
                    // With `more` the size is not known beforehand; the closing of the connection
                    // marks the end of the body.
                    if (!answer.more)
                        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
                    out += "Connection: close\r\n" + answer.headers + "\r\n";
                    socket->write(out);
                    socket->write(answer.body);
                    if (answer.more)
                        stream(socket, answer);
                    else
                        socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // A direct connection deletes the server in its own thread as that ends, and its sockets,
        // being its children, go with it.
        QObject::connect(
            &thread_, &QThread::finished, server, [server] { delete server; }, Qt::DirectConnection);
        listening.release();
    });
    thread_.start();
    listening.acquire();
}

// Sends the pieces of `answer.more` as the client takes them (never more than a few held in
// the socket), or on a timer, until a piece is empty or the client goes.
void ScriptedHttpServer::stream(QTcpSocket *socket, const ScriptedAnswer &answer)
{
    // A copy, since the answer is gone once the readyRead handler returns, while pieces are still
    // being sent.
    const auto more = answer.more;
    const auto sendOne = [this, socket, more] {
        const QByteArray piece = more();
        if (piece.isEmpty()) {
            socket->disconnectFromHost();
            return false;
        }
        socket->write(piece);
        QMutexLocker lock(&mutex_);
        streamed_ += piece.size();
        return true;
    };
    if (answer.pauseMs > 0) {
        // A child of the socket, so it stops when the client's socket is deleted.
        auto *timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [timer, sendOne] {
            if (!sendOne())
                timer->stop();
        });
        timer->start(answer.pauseMs);
        return;
    }
    // Refills up to 1 MiB of unsent bytes, plus at most the last piece, each time the socket has
    // written some. After the empty piece the socket is no longer connected, so `more` is not
    // called again.
    const auto pump = [socket, sendOne] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < qint64{1024} * 1024)
            if (!sendOne())
                return;
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

qint64 ScriptedHttpServer::streamedBytes() const
{
    QMutexLocker lock(&mutex_);
    return streamed_;
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    thread_.quit();
    thread_.wait();
}

QByteArray ScriptedHttpServer::url(const char *path) const
{
    return "http://127.0.0.1:" + QByteArray::number(port_) + path;
}

QList<ScriptedRequest> ScriptedHttpServer::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}
