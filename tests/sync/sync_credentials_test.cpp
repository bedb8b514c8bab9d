// Where the sync's password comes from, against Radicale with its htpasswd user: typed once for
// --store-password and kept in the desktop's Secret Service (a real gnome-keyring in a D-Bus
// session of the test's own), or read from an owner-only ~/.netrc; refused on the command line,
// in the URL and from a ~/.netrc others can read. The password shows in no output and is not in
// the book.
#include "tests/support/book_fixture.h"
#include "tests/sync/sync_fixture.h"

#include <QFile>
#include <QUrl>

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
    void inDesktopSession()
    {
        f.launcher = QStringList{
            QStringLiteral("dbus-run-session"),
            QStringLiteral("--"),
            QStringLiteral("sh"),
            QStringLiteral("-c"),
            QStringLiteral("printf %s log-in | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
                           "&& exec \"$@\""),
            QStringLiteral("sh")};
    }

    // The collection's URL with the user in it, as a user would type it.
    QString urlWithUser() const
    {
        QUrl url(f.server.collection());
        url.setUserName(QLatin1String(DavServer::kUser));
        return url.toString();
    }

    SyncFixture f{DavServerKind::Radicale};
};

TEST_F(SyncCredentials, APasswordTypedOnceIsKeptInTheSecretServiceForLaterSyncs)
{
    inDesktopSession();
    const SyncRun none = f.tool({"sync", f.book, urlWithUser()});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.contains("no password found for ann at 127.0.0.1 (store one with --store-password or in "
                                  "~/.netrc)"))
        << none.err.toStdString();

    const SyncRun stored = f.tool({"sync", "--store-password", f.book, urlWithUser()}, kPassword.toUtf8() + "\n");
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

} // namespace
