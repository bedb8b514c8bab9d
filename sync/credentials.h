// Where the sync's password comes from: the desktop's Secret Service (through QtKeychain) or the
// user's ~/.netrc, which is refused unless only its owner can read it. Never the command line,
// the environment, a log or the book.
#pragma once

#include <QString>

#include <optional>

struct NetrcLogin {
    QString login;
    QString password;
};

// The entry of `netrc` for `host` (and `user`, when given), or the default entry. None when the
// file is missing or names neither. Throws Failure when the file is readable by others than its
// owner, or is not the user's own.
std::optional<NetrcLogin> readNetrc(const QString &netrc, const QString &host, const QString &user);

// The key under which the password for `user` at `host` is kept in the Secret Service.
QString secretKey(const QString &user, const QString &host);

// The password kept for `key`, none when the Secret Service keeps none. Throws Failure, within a
// few seconds, when it cannot be reached, refuses, or does not answer (a locked keyring that
// would ask for its own password where there is no display to ask on).
std::optional<QString> readSecret(const QString &key);
// Keeps `password` for `key`; throws Failure as readSecret() does.
void storeSecret(const QString &key, const QString &password);
