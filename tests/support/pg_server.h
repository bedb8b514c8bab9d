// A private PostgreSQL server for the tests, never the machine's own: initdb into a folder of
// its own, listening on a Unix socket in that folder and, with TLS, on 127.0.0.1. One server
// serves the whole test run: ctest starts it once in a folder of the build's own (see
// tests/CMakeLists.txt); a test binary run on its own starts one of its own.
// As root the server runs as the system user "postgres", since initdb refuses root.
#pragma once

#include "records/entry_fields.h"

#include <QString>

#include <vector>

struct PgServerPlace {
    QString dir;         // holds the socket, the data folder and the certificates
    int port = 0;        // of the socket and of 127.0.0.1
    QString caFile;      // the test CA that signed the server's certificate
    QString otherCaFile; // a CA that signed nothing the server holds
};

// Makes certificates, initialises and starts a server in `dir`, which must not exist yet.
PgServerPlace startPgServer(const QString &dir);
// Stops the server in `dir` and removes the folder.
void stopPgServer(const QString &dir);
// The server of this test run, started on first use.
const PgServerPlace &testPgServer();

// A fresh, empty database on the run's server, dropped with its roles when the object goes.
class TestDatabase {
public:
    // `createOptions` follow CREATE DATABASE: a collation other than the server's C, say.
    explicit TestDatabase(const QString &createOptions = {});
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const QString &name() const { return name_; }
    // A URI for this database through the socket, as `user` (the superuser by default), with
    // further URI parameters `extra` ("a=b&c=d").
    QString uri(const QString &user = {}, const QString &extra = {}) const;
    // Runs statements on this database as the superuser; throws std::runtime_error on an error.
    void exec(const QString &sql) const;
    // The rows of "Addresses Query", in its order.
    std::vector<EntryValues> rows() const;
    // Makes the book's schema through the program's own creation and fills it with `rows`.
    void makeBook(const std::vector<EntryValues> &rows) const;
    // A login role of this test; dropped with the database.
    QString createRole(const QString &suffix) const;
    // A login role of this test that the server asks for `password`.
    QString createRoleWithPassword(const QString &suffix, const QString &password) const;
    // Ends every connection to this database but the superuser's own, as a lost network would.
    void dropConnections() const;
    // The server processes of the program's connections to this database (application_name
    // "addressbook"), for a test that stops them with SIGSTOP as a hung server would be.
    std::vector<int> programBackends() const;

private:
    QString name_;
    mutable std::vector<QString> roles_;
};
