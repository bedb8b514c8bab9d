// The built program as a shell or a desktop starts it: --help, --version and a wrong command
// line are answered where no display is; a password given in a URI is blanked in the process's
// own argument memory; started by the launcher with no file it works in its own folder.
#include "app/startup.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// No display of any kind, and no platform chosen for Qt: touching the window system would abort.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    return env;
}

TEST(CommandLine, OptionsAreAnsweredWithoutADisplay)
{
    const struct {
        const char *name;
        QStringList arguments;
        int status;
        const char *stdoutStarts; // nullptr: nothing on stdout
        const char *stderrStarts; // nullptr: nothing on stderr
    } cases[] = {
        {"nominal: --help", {"--help"}, 0, "Usage: addressbook [BOOK]\n", nullptr},
        {"nominal: -h", {"-h"}, 0, "Usage: addressbook [BOOK]\n", nullptr},
        {"nominal: --version", {"--version"}, 0, "addressbook " ADDRESSBOOK_VERSION "\n", nullptr},
        {"robustness: an unknown option", {"--verbose"}, 2, nullptr, "Usage: addressbook [BOOK]\n"},
        {"robustness: a second book", {"a.mdb", "b.mdb"}, 2, nullptr, "Usage: addressbook [BOOK]\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess program;
        program.setProcessEnvironment(withoutDisplay());
        program.start(QStringLiteral(ADDRESSBOOK_PROGRAM), c.arguments);
        ASSERT_TRUE(program.waitForFinished(30000));
        const QByteArray out = program.readAllStandardOutput();
        const QByteArray err = program.readAllStandardError();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(program.exitCode(), c.status) << err.toStdString();
        if (c.stdoutStarts)
            EXPECT_TRUE(out.startsWith(c.stdoutStarts)) << out.toStdString();
        else
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        if (c.stderrStarts)
            EXPECT_TRUE(err.startsWith(c.stderrStarts)) << err.toStdString();
        else
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    }
}

// The program's own argument memory, as `ps` reads it.
QByteArray commandLineOf(const QProcess &process)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RunningProgram : public ::testing::Test {
protected:
    void start(const QStringList &arguments, const QString &folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir_.path(QStringLiteral("state")));
        program_.setProcessEnvironment(env);
        program_.setWorkingDirectory(folder);
        program_.start(QStringLiteral(ADDRESSBOOK_PROGRAM), arguments);
        ASSERT_TRUE(program_.waitForStarted(10000));
    }
    void TearDown() override
    {
        program_.kill();
        program_.waitForFinished(10000);
    }
    TempDir dir_;
    QProcess program_;
};

TEST_F(RunningProgram, APasswordInTheUriIsBlankedInTheArgumentMemory)
{
    const struct {
        const char *name;
        const char *uri;
        const char *shown;
    } cases[] = {
        {"nominal: in the user part", "postgresql://clerk:s3cret-word@/office?host=/nonexistent",
         "postgresql://clerk:*****@/office?host=/nonexistent"},
        {"nominal: as a parameter", "postgresql:///office?host=/nonexistent&password=s3cret-word",
         "postgresql:///office?host=/nonexistent&password=*****"},
        {"edge: shorter than the asterisks", "postgresql://clerk:pw@/office?host=/nonexistent",
         "postgresql://clerk:**@/office?host=/nonexistent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start({QString::fromUtf8(c.uri)}, dir_.path(QString())));
        // The blanking comes before the window system is touched; wait for it, bounded.
        QByteArray seen;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                seen = commandLineOf(program_);
                return !seen.isEmpty() && !seen.contains(QByteArray(c.uri));
            },
            10000));
        const QByteArrayList parts = seen.split('\0');
        EXPECT_FALSE(seen.contains("s3cret")) << seen.toStdString();
        ASSERT_GE(parts.size(), 2);
        EXPECT_EQ(parts[1], QByteArray(c.shown));
        program_.kill();
        program_.waitForFinished(10000);
    }
}

TEST_F(RunningProgram, StartedByTheLauncherWithoutAFileItWorksInItsOwnFolder)
{
    if (builtStartupWindow() != StartupWindow::Splash)
        GTEST_SKIP() << "the chooser makes no book until one is picked";
    // The launcher runs the program in some other folder and adds the desktop entry's path.
    const QString elsewhere = dir_.path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("/usr/share/applications/addressbook.desktop")}, elsewhere));
    const QString book = dir_.path(QStringLiteral("data/addressbook/Addresses.mdb"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(book); }, 20000));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(RunningProgram, StartedFromAShellItWorksInTheCurrentFolder)
{
    if (builtStartupWindow() != StartupWindow::Splash)
        GTEST_SKIP() << "the chooser makes no book until one is picked";
    const QString here = dir_.path(QStringLiteral("here"));
    ASSERT_TRUE(QDir().mkpath(here));
    ASSERT_NO_FATAL_FAILURE(start({}, here));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(here + QStringLiteral("/Addresses.mdb")); }, 20000));
    EXPECT_FALSE(QFile::exists(dir_.path(QStringLiteral("data/addressbook"))));
}

} // namespace
