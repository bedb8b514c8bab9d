// Where the sync's password comes from, against Radicale with its htpasswd user: typed once for
// --store-password and kept in the desktop's Secret Service (a real gnome-keyring in a D-Bus
// session of the test's own), or read from an owner-only ~/.netrc; refused on the command line,
// in the URL and from a ~/.netrc others can read. The password shows in no output and is not in
// the book.
#include "tests/support/book_fixture.h"
#include "tests/sync/sync_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kPassword = QLatin1String(DavServer::kPassword);

class SyncCredentials : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(f.startServer());
        makeBook(f.book, {row("Ann", "Keyring")});
    }
    void TearDown() override
    {
        f.checkNoPasswordShown();
        EXPECT_FALSE(TempDir::read(f.book).contains(kPassword.toUtf8())) << "the password is in the book";
    }

    // Every later run in a D-Bus session of its own, with the user's keyring (in the test's
    // home folder) unlocked as a desktop log-in does.
    void inDesktopSession();

    SyncFixture f{DavServerKind::Radicale};
};

QStringList desktopSession();

void SyncCredentials::inDesktopSession()
{
    f.launcher = desktopSession();
}

QStringList desktopSession()
{
    return QStringList{
        QStringLiteral("dbus-run-session"),
        QStringLiteral("--"),
        QStringLiteral("sh"),
        QStringLiteral("-c"),
        QStringLiteral("printf %s log-in | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
                       "&& exec \"$@\""),
        QStringLiteral("sh")};
}

// The collection's URL with the user in it, as a user would type it.
QString urlWithUser(const SyncFixture &f)
{
    QUrl url(f.server.collection());
    url.setUserName(QLatin1String(DavServer::kUser));
    return url.toString();
}

TEST_F(SyncCredentials, APasswordTypedOnceIsKeptInTheSecretServiceForLaterSyncs)
{
    inDesktopSession();
    const SyncRun none = f.tool({"sync", f.book, urlWithUser(f)});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.contains("no password found for ann at 127.0.0.1 (store one with --store-password or in "
                                  "~/.netrc)"))
        << none.err.toStdString();

    const SyncRun stored = f.tool({"sync", "--store-password", f.book, urlWithUser(f)}, kPassword.toUtf8() + "\n");
    ASSERT_EQ(stored.status, 0) << stored.err.toStdString();
    EXPECT_TRUE(stored.err.contains("synced: 1 up")) << stored.err.toStdString();

    // A new session, as after the next log-in: the keyring gives the password, nothing is asked.
    ASSERT_EQ(f.putCard("bo.vcf", phoneCard("bo-1", "Bo", "Phone")), 201);
    const SyncRun later = f.tool({"sync", "--user", DavServer::kUser, f.book});
    ASSERT_EQ(later.status, 0) << later.err.toStdString();
    EXPECT_TRUE(later.err.contains("synced: 0 up, 1 down")) << later.err.toStdString();
}

TEST_F(SyncCredentials, APasswordWhereOthersCouldSeeItIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(f.writeNetrc(kPassword));
    QUrl withPassword(f.server.collection());
    withPassword.setUserName(QLatin1String(DavServer::kUser));
    withPassword.setPassword(kPassword);
    const struct {
        const char *where;
        QStringList arguments;
        int status;
        const char *said;
    } cases[] = {
        {"on the command line", {"sync", "--password", kPassword, f.book}, 2, "never given on the command line"},
        {"after an equals sign", {"sync", "--password=" + kPassword, f.book}, 2, "never given on the command line"},
        {"in the URL", {"sync", f.book, withPassword.toString()}, 2, "not even in the URL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        const SyncRun run = f.tool(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.said))) << run.err.toStdString();
    }

    // A ~/.netrc that the group may read is not used, and says how to put it right.
    const QString netrc = f.home + QStringLiteral("/.netrc");
    ASSERT_TRUE(QFile::setPermissions(netrc, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const SyncRun open = f.tool({"sync", f.book, f.server.collection()});
    EXPECT_EQ(open.status, 1);
    EXPECT_TRUE(open.err.contains("can be read by others than its owner")) << open.err.toStdString();
    EXPECT_TRUE(open.err.contains("chmod 600")) << open.err.toStdString();

    ASSERT_TRUE(QFile::setPermissions(netrc, QFile::ReadOwner | QFile::WriteOwner));
    const SyncRun owned = f.tool({"sync", f.book, f.server.collection()});
    EXPECT_EQ(owned.status, 0) << owned.err.toStdString();
}

// A keyring that never answers (a session bus that takes the connection and says nothing, as
// one waiting on a prompt nobody can see), and a locked keyring with no display to ask on: the
// password is not kept, and later syncs do not wait either; each ends within 10 s, naming
// ~/.netrc as the other way.
TEST_F(SyncCredentials, AKeyringThatCannotAnswerFailsWithinSeconds)
{
    const QString socketPath = f.dir.path(QStringLiteral("silent-bus"));
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    ASSERT_LT(static_cast<std::size_t>(encoded.size()), sizeof(address.sun_path));
    std::copy(encoded.begin(), encoded.end(), address.sun_path);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(silent, 16), 0); // never accepted: connections wait in the backlog

    // A keyring made and filled at a desktop log-in, for the locked case.
    inDesktopSession();
    const SyncRun made = f.tool({"sync", "--list", "--store-password", urlWithUser(f)}, kPassword.toUtf8() + "\n");
    ASSERT_EQ(made.status, 0) << made.err.toStdString();

    const struct {
        const char *keyring;
        QStringList launcher;
    } cases[] = {
        {"silent",
         {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + socketPath}},
        {"locked, no display",
         {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "dbus-run-session", "--", "sh", "-c",
          "gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1; exec \"$@\"", "sh"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyring);
        f.launcher = c.launcher;
        const SyncRun stored =
            f.tool({"sync", "--store-password", f.book, urlWithUser(f)}, kPassword.toUtf8() + "\n", 10000);
        EXPECT_EQ(stored.status, 1) << "ended within 10 s: " << (stored.status != -1) << stored.err.toStdString();
        EXPECT_TRUE(stored.err.contains("keyring")) << stored.err.toStdString();
        EXPECT_TRUE(stored.err.contains("~/.netrc")) << stored.err.toStdString();

        const SyncRun later = f.tool({"sync", "--user", DavServer::kUser, f.book, f.server.collection()}, {}, 10000);
        EXPECT_EQ(later.status, 1) << "ended within 10 s: " << (later.status != -1) << later.err.toStdString();
        EXPECT_TRUE(later.err.contains("no password found for ann at 127.0.0.1")) << later.err.toStdString();
        EXPECT_TRUE(later.err.contains("keyring")) << later.err.toStdString();
        EXPECT_TRUE(later.err.contains("~/.netrc")) << later.err.toStdString();
    }
    ::close(silent);
}

// The README's pairing steps as they are written there, against Radicale behind a self-signed
// certificate: the tool's commands are taken from the README itself (the host, the port, the
// certificate's and the book's paths put in), then the timer unit's own command.
TEST(ReadmePairing, TheStepsWorkInTheirOrderAndSoDoesTheTimer)
{
    SyncFixture f{DavServerKind::RadicaleTls};
    f.server.useSelfSignedCertificate();
    ASSERT_NO_FATAL_FAILURE(f.startServer());
    makeBook(f.book, {row("Ann", "Readme")});
    f.launcher = desktopSession();

    const QString readme = QString::fromUtf8(TempDir::read(QStringLiteral(ADDRESSBOOK_README)));
    const QString section =
        readme.section(QStringLiteral("## In step with a phone"), 1).section(u'\n' + QStringLiteral("## "), 0, 0);
    QStringList commands;
    for (const QString &line : section.split(u'\n'))
        if (line.trimmed().startsWith(QLatin1String("addressbook-tool sync")))
            commands.append(line.trimmed().section(QStringLiteral("  #"), 0, 0).trimmed());
    ASSERT_EQ(commands.size(), 4) << section.toStdString();
    const QString shownCa = QStringLiteral("~/.config/radicale/cert.pem");
    for (const QString &command : commands) {
        SCOPED_TRACE(command.toStdString());
        QString filled = command;
        filled.replace(QStringLiteral("https://ann@home.example.org:5232/"),
                       QStringLiteral("https://ann@127.0.0.1:%1/").arg(f.server.port()));
        filled.replace(shownCa, f.server.caFile());
        filled.replace(QStringLiteral("Addresses.mdb"), f.book);
        const QStringList arguments = filled.split(u' ', Qt::SkipEmptyParts).mid(1);
        const bool asks = arguments.contains(QStringLiteral("--store-password"));
        const SyncRun run = f.tool(arguments, asks ? kPassword.toUtf8() + "\n" : QByteArray());
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        if (arguments.contains(QStringLiteral("--list")) && !asks) {
            EXPECT_TRUE(run.out.contains("user\tann\n")) << run.out.toStdString();
            EXPECT_TRUE(run.out.contains(("--ca\t" + f.server.caFile()).toUtf8())) << run.out.toStdString();
        } else if (asks) {
            EXPECT_TRUE(run.out.contains(f.server.collection().toUtf8())) << run.out.toStdString();
        } else if (!arguments.contains(QStringLiteral("--ca"))) {
            EXPECT_TRUE(run.err.contains("synced: 0 up, 0 down")) << run.err.toStdString();
        }
    }
    EXPECT_EQ(f.serverCards().size(), 1);

    // The timer's service: its command as the unit writes it, with the book named in its file.
    // The certificate's file is gone by then: what the pairing kept is enough.
    ASSERT_EQ(f.putCard("tim.vcf", phoneCard("tim-1", "Tim", "Timer")), 201);
    ASSERT_TRUE(QFile::rename(f.server.caFile(), f.server.caFile() + ".moved"));
    const QString unit = QString::fromUtf8(TempDir::read(QStringLiteral(ADDRESSBOOK_SYNC_SERVICE)));
    const QRegularExpressionMatch exec = QRegularExpression(QStringLiteral("\nExecStart=(\\S+) (.*)\n")).match(unit);
    ASSERT_TRUE(exec.hasMatch()) << unit.toStdString();
    EXPECT_EQ(exec.captured(1), QStringLiteral("/usr/bin/addressbook-tool"));
    QString timerCommand = exec.captured(2);
    timerCommand.replace(QStringLiteral("${BOOK}"), f.book);
    const SyncRun timed = f.tool(timerCommand.split(u' ', Qt::SkipEmptyParts));
    ASSERT_EQ(timed.status, 0) << timed.err.toStdString();
    EXPECT_TRUE(timed.err.contains("synced: 0 up, 1 down")) << timed.err.toStdString();
    EXPECT_EQ(readBook(f.book).size(), 2u);
    f.checkNoPasswordShown();
}

} // namespace
