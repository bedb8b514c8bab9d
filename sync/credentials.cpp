/*
 * Gets a server's login from a netrc file, or reads and stores a password in the desktop's
 * keyring. The netrc side checks the file's owner and mode, splits it into tokens and picks the
 * entry that fits host and user. The keyring side wraps asynchronous jobs so that they look like
 * plain calls: both go through runBounded(), which waits in a local event loop for a limited time
 * and turns errors into Failure.
 */
#include "sync/credentials.h"

#include "base/failure.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reading and storing must use the same service name; after a change here, passwords stored
// earlier are no longer found.
const QString kService = QStringLiteral("addressbook-tool sync");

// Splits at white space outside double quotes. A backslash takes the next character literally,
// inside quotes too: "pa ss\"x" in quotes becomes the one token pa ss"x. Line ends count as any
// other space.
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
    // Any permission bit for group or others refuses the file, not just reading: 0600 passes, 0640
    // and 0610 do not. The check comes before the file is opened.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 || info.st_uid != ::geteuid())
        throw Failure(QStringLiteral("%1 can be read by others than its owner, so its passwords are not used "
                                     "(chmod 600 %1)")
                          .arg(netrc));
    QFile file(netrc);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("%1 could not be read: %2").arg(netrc, file.errorString()));
    // Only the first MiB is read, which bounds the memory a wrong path can cost.
    const QStringList tokens = netrcTokens(file.read(qint64{1024} * 1024));
    std::optional<NetrcLogin> fallback;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const bool machine = tokens[i] == u"machine" && i + 1 < tokens.size();
        const bool isDefault = tokens[i] == u"default";
        if (!machine && !isDefault)
            continue;
        const QString name = machine ? tokens[++i] : QString();
        NetrcLogin login;
        // Each keyword consumes its value with ++i, so a password that reads "machine" is not
        // taken for the start of a new entry. An unknown word is stepped over alone.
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
        // The inner loop stops on the next entry's first word; stepping back lets the outer loop's
        // ++i land on it.
        --i;
        // An entry naming another user is passed over, while one without a login fits any user.
        if (!user.isEmpty() && !login.login.isEmpty() && login.login != user)
            continue;
        if (machine && name.compare(host, Qt::CaseInsensitive) == 0)
            return login;
        // The default entry is only remembered, so a machine entry further down still wins over
        // it.
        if (isDefault && !fallback)
            fallback = login;
    }
    return fallback;
}

QString secretKey(const QString &user, const QString &host)
{
    return user + u'@' + host;
}

namespace {

// A keyring that answers does so in well under a second; one that waits for a prompt nobody
// can see would wait for ever.
constexpr int kKeyringWaitMs = 5000;

// Runs `job` until it ends or the wait is over. Throws Failure when it did not end in time, or
// ended with an error other than `tolerated`.
void runBounded(std::unique_ptr<QKeychain::Job> &job, QKeychain::Error tolerated)
{
    // QtKeychain jobs delete themselves after finishing unless told not to; here the unique_ptr
    // owns the job, and its error and text are read after the loop has ended.
    job->setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer wait;
    wait.setSingleShot(true);
    // Both the job's end and the timer quit the loop, so this flag tells which of them did.
    bool late = false;
    QObject::connect(&wait, &QTimer::timeout, &loop, [&] {
        late = true;
        loop.quit();
    });
    wait.start(kKeyringWaitMs);
    job->start();
    loop.exec();
    if (late) {
        // The job may still end; it is left to do so (the run ends soon after), kept reachable.
        static std::vector<std::unique_ptr<QKeychain::Job>> abandoned;
        // Destroying a job still under way is avoided by moving it out; the caller's pointer is
        // null when the Failure reaches it.
        abandoned.push_back(std::move(job));
        throw Failure(QStringLiteral("the desktop's keyring did not answer within %1 s (locked, it may want its own "
                                     "password where no display can ask for it)")
                          .arg(kKeyringWaitMs / 1000));
    }
    if (job->error() != QKeychain::NoError && job->error() != tolerated)
        throw Failure(QStringLiteral("the desktop's keyring could not be used: %1").arg(job->errorString()));
}

} // namespace

std::optional<QString> readSecret(const QString &key)
{
    auto read = std::make_unique<QKeychain::ReadPasswordJob>(kService);
    read->setKey(key);
    // runBounded() takes the base type, but textData() belongs to the read job, so a plain pointer
    // is kept beside the owner. It is valid as long as `owned` holds the job.
    QKeychain::ReadPasswordJob *job = read.get();
    std::unique_ptr<QKeychain::Job> owned(read.release());
    runBounded(owned, QKeychain::EntryNotFound);
    // runBounded() lets this one error through, so a missing entry comes back as no value and not
    // as a Failure.
    if (job->error() == QKeychain::EntryNotFound)
        return std::nullopt;
    return job->textData();
}

void storeSecret(const QString &key, const QString &password)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(kService);
    job->setKey(key);
    job->setTextData(password);
    std::unique_ptr<QKeychain::Job> owned(job.release());
    // Tolerating NoError means tolerating no error at all: a normal return says that the keyring
    // reported the password as stored.
    runBounded(owned, QKeychain::NoError);
}
