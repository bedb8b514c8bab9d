// A real CardDAV server, a real SQLite book and the built addressbook-tool run as a shell runs
// it, with its own home folder (the ~/.netrc that holds the test user's password). Every output
// of every run is kept, and the fixture fails a test in which any of them shows the password.
#pragma once

#include "tests/support/dav_server.h"
#include "tests/support/temp_dir.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

struct SyncRun {
    int status = -1;
    QByteArray out;
    QString err;
};

struct ServerCard {
    QByteArray etag;
    QByteArray card;
};

class SyncFixture {
public:
    explicit SyncFixture(DavServerKind kind);
    ~SyncFixture();

    // Starts the server; a server that cannot start fails the test with one line.
    void startServer();
    // Writes ~/.netrc (owner-only) with `password` for the server's user.
    void writeNetrc(const QString &password);

    // The tool with `arguments`; the server's CA and the book are not added. A run that has not
    // ended after `limitMs` is killed, and its status is -1.
    SyncRun tool(const QStringList &arguments, const QByteArray &input = {}, int limitMs = 120000);
    // `sync BOOK COLLECTION` (with --ca for the TLS server) and `extra` options.
    SyncRun sync(const QStringList &extra = {}, bool withUrl = true);
    // Starts a sync without waiting for it.
    std::unique_ptr<QProcess> startSync(const QStringList &extra = {});

    // The server's cards by their path, read with curl.
    QMap<QString, ServerCard> serverCards();
    // Stores a card at `name` in the collection, as another client would: If-None-Match: * for a
    // new one, else If-Match with the card's ETag. Returns the HTTP status.
    int putCard(const QString &name, const QByteArray &card, const QByteArray &etag = {});
    int deleteCard(const QString &path, const QByteArray &etag);
    // Replaces `from` with `to` in the server's card that holds `holding`, as another client
    // would (If-Match with its ETag). Returns the HTTP status, 0 when no card holds it.
    int changeCard(const QByteArray &holding, const QByteArray &from, const QByteArray &to);

    // Runs every later tool through this command (the tool and its arguments after it), when set.
    QStringList launcher;

    // Every output of every run, for the password check.
    const QStringList &outputs() const { return outputs_; }
    void checkNoPasswordShown() const;

    DavServer server;
    TempDir dir;
    QString book;
    QString home;

private:
    QStringList outputs_;
};

// Every server kind the server-parameterised tests run on.
inline auto everyServer()
{
    return ::testing::Values(DavServerKind::Radicale, DavServerKind::RadicaleTls, DavServerKind::Xandikos,
                             DavServerKind::Davical);
}

// A vCard 3.0 as a phone writes it.
QByteArray phoneCard(const QString &uid, const QString &given, const QString &family, const QString &city = {},
                     const QByteArray &extra = {});
