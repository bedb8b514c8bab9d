#include "sync/credentials.h"

#include "base/failure.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("addressbook-tool sync");

QStringList netrcTokens(const QByteArray &bytes)
{
    QStringList tokens;
    QString token;
    bool quotedToken = false;
    const QString text = QString::fromUtf8(bytes);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            quotedToken = !quotedToken;
            continue;
        }
        if (c == u'\\' && i + 1 < text.size()) {
            token += text[++i];
            continue;
        }
        if (c.isSpace() && !quotedToken) {
            if (!token.isEmpty())
                tokens.append(std::exchange(token, QString()));
            continue;
        }
        token += c;
    }
    if (!token.isEmpty())
        tokens.append(token);
    return tokens;
}

} // namespace

std::optional<NetrcLogin> readNetrc(const QString &netrc, const QString &host, const QString &user)
{
    struct stat info {};
    if (::stat(QFile::encodeName(netrc).constData(), &info) != 0)
        return std::nullopt;
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 || info.st_uid != ::geteuid())
        throw Failure(QStringLiteral("%1 can be read by others than its owner, so its passwords are not used "
                                     "(chmod 600 %1)")
                          .arg(netrc));
    QFile file(netrc);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("%1 could not be read: %2").arg(netrc, file.errorString()));
    const QStringList tokens = netrcTokens(file.read(qint64{1024} * 1024));
    std::optional<NetrcLogin> fallback;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const bool machine = tokens[i] == u"machine" && i + 1 < tokens.size();
        const bool isDefault = tokens[i] == u"default";
        if (!machine && !isDefault)
            continue;
        const QString name = machine ? tokens[++i] : QString();
        NetrcLogin login;
        for (++i; i < tokens.size() && tokens[i] != u"machine" && tokens[i] != u"default"; ++i) {
            if (i + 1 >= tokens.size())
                break;
            if (tokens[i] == u"login")
                login.login = tokens[++i];
            else if (tokens[i] == u"password")
                login.password = tokens[++i];
            else if (tokens[i] == u"account")
                ++i;
        }
        --i;
        if (!user.isEmpty() && !login.login.isEmpty() && login.login != user)
            continue;
        if (machine && name.compare(host, Qt::CaseInsensitive) == 0)
            return login;
        if (isDefault && !fallback)
            fallback = login;
    }
    return fallback;
}

QString secretKey(const QString &user, const QString &host)
{
    return user + u'@' + host;
}

std::optional<QString> readSecret(const QString &key)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(key);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

void storeSecret(const QString &key, const QString &password)
{
    QKeychain::WritePasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(key);
    job.setTextData(password);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() != QKeychain::NoError)
        throw Failure(QStringLiteral("the password could not be kept in the desktop's Secret Service: %1")
                          .arg(job.errorString()));
}
