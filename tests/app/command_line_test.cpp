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

#include <csignal>
#include <memory>
#include <vector>

namespace {

// No display of any kind, and no platform chosen for Qt: touching the window system would abort.
QProcessEnvironment withoutDisplay()
{
    // Starting from the whole inherited environment keeps PATH, HOME and library paths for the
    // child; just the three names are taken out, so a display on the machine that runs the tests
    // can't reach the program.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    return env;
}

// The address of this constant matters as well as its text: the check on stdout compares pointers
// with it to choose between whole-text equality and a prefix match. A row that spelled the text
// out as its own literal could lose the exact comparison.
constexpr const char *kUsage = "Usage: addressbook [--desktop] [BOOK]\n"
                               "       addressbook --help | --version\n"
                               "\n"
                               "Opens the address book BOOK, an address book file or a postgresql:// URI of a shared\n"
                               "book; with none, \"Addresses.mdb\" in the working directory.\n"
                               "\n"
                               "  --desktop  started from the desktop's menu: works in ~/.local/share/addressbook\n"
                               "             (under $XDG_DATA_HOME when set) instead of the working directory\n"
                               "  --help     shows this text\n"
                               "  --version  shows the program's name and version\n"
                               "\n"
                               "Exit status: 0 when the program ended, 1 when no display was found, 2 on a wrong\n"
                               "command line.\n"
                               "See addressbook(1).\n";

// Each row runs the built program to its end and checks the exit status and both output streams. A
// nullptr in the table is an expectation too: that stream must stay empty, so usage sent to the
// wrong stream fails.
TEST(CommandLine, OptionsAreAnsweredWithoutADisplay)
{
    const struct {
        const char *name;
        QStringList arguments;
        int status;
        const char *stdoutStarts; // nullptr: nothing on stdout
        const char *stderrStarts; // nullptr: nothing on stderr
    } cases[] = {
        {"nominal: --help", {"--help"}, 0, kUsage, nullptr},
        {"nominal: -h", {"-h"}, 0, kUsage, nullptr},
        {"nominal: --version", {"--version"}, 0, "addressbook " ADDRESSBOOK_VERSION "\n", nullptr},
        {"nominal: --help after --desktop", {"--desktop", "--help"}, 0, kUsage, nullptr},
        {"robustness: an unknown option", {"--verbose"}, 2, nullptr, kUsage},
        {"robustness: a second book", {"a.mdb", "b.mdb"}, 2, nullptr, kUsage},
        {"robustness: --desktop with two books", {"--desktop", "a.mdb", "b.mdb"}, 2, nullptr, kUsage},
        {"robustness: a connection string of keywords, not shown",
         {"host=db.example dbname=office password=s3cret-word"},
         2,
         nullptr,
         "addressbook: a book given as a connection string of keywords (host=... dbname=...) is not taken; give a "
         "shared book as a postgresql:// URI (postgresql://USER@HOST/DATABASE), or a file of such a name as ./NAME\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess program;
        program.setProcessEnvironment(withoutDisplay());
        program.start(QStringLiteral(ADDRESSBOOK_PROGRAM), c.arguments);
        // A command line taken as valid by mistake could leave the program running; the bounded
        // wait turns that into a failed row instead of a hanging test.
        ASSERT_TRUE(program.waitForFinished(30000));
        const QByteArray out = program.readAllStandardOutput();
        const QByteArray err = program.readAllStandardError();
        // The exit code means something only after a normal end, so a crash is reported here
        // separately from a wrong status.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(program.exitCode(), c.status) << err.toStdString();
        // Checked on every row, though it bites on the connection string: the message may explain
        // the refusal but must not repeat the password it was given.
        EXPECT_FALSE(err.contains("s3cret")) << err.toStdString();
        // The whole usage text, so that a line added, changed or lost is seen.
        if (c.stdoutStarts == kUsage)
            EXPECT_EQ(out.toStdString(), kUsage);
        else if (c.stdoutStarts)
            EXPECT_TRUE(out.startsWith(c.stdoutStarts)) << out.toStdString();
        else
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        // Only the beginning is compared here, even for the usage text, so further text on stderr
        // after it passes.
        if (c.stderrStarts)
            EXPECT_TRUE(err.startsWith(c.stderrStarts)) << err.toStdString();
        else
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    }
}

// The program's own argument memory, as `ps` reads it.
QByteArray commandLineOf(const QProcess &process)
{
    // Linux gives the arguments here with a NUL byte after each one. A process that has gone can't
    // be opened and yields an empty array, which the caller's wait treats as "not yet".
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs one program at a time in a display-free setting. program_ is declared after dir_, so it is
// destroyed first, and the process is gone before the folder object it works under.
class RunningProgram : public ::testing::Test {
protected:
    void start(const QStringList &arguments, const QString &folder)
    {
        // The offscreen platform lets the program bring up its windows without a display. Both XDG
        // folders lie under dir_, so a run doesn't touch the data of the user who runs the tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir_.path(QStringLiteral("state")));
        program_.setProcessEnvironment(env);
        program_.setWorkingDirectory(folder);
        program_.start(QStringLiteral(ADDRESSBOOK_PROGRAM), arguments);
        // A failed ASSERT returns only from this helper, not from the test. Callers therefore wrap
        // start() in ASSERT_NO_FATAL_FAILURE, without which they would go on with no process.
        ASSERT_TRUE(program_.waitForStarted(10000));
    }
    // A program showing a window doesn't end by itself. Waiting after the kill reaps it; when it
    // has already ended, both calls do nothing harmful.
    void TearDown() override
    {
        program_.kill();
        program_.waitForFinished(10000);
    }
    TempDir dir_;
    QProcess program_;
};

// The host parameter is a socket folder that doesn't exist, so no database server is needed. The
// rows also fix the length rule: the eleven characters of "s3cret-word" become five asterisks, but
// "pw" becomes two, because text overwritten in place can't grow.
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
        // The lambda is run repeatedly and leaves its latest reading in seen, which the checks
        // below use. It goes on while the reading is empty or still holds the URI as typed.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                seen = commandLineOf(program_);
                return !seen.isEmpty() && !seen.contains(QByteArray(c.uri));
            },
            10000));
        // Splitting at the NULs makes parts[0] the program and parts[1] the URI. Since the blanked
        // URI may be shorter than the original, NULs left behind it only add empty parts at the
        // end.
        const QByteArrayList parts = seen.split('\0');
        EXPECT_FALSE(seen.contains("s3cret")) << seen.toStdString();
        ASSERT_GE(parts.size(), 2);
        EXPECT_EQ(parts[1], QByteArray(c.shown));
        // The rows share program_, and a QProcess that is still running refuses another start, so
        // this row's program must have ended before the next row begins.
        program_.kill();
        program_.waitForFinished(10000);
    }
}

// The desktop entry as it is installed, in an XDG data folder of the test's own, read by a
// launcher: `gio launch` (which passes no %k), GIO's launching as a desktop shell does it (from
// python3-gi), or the option the entry passes given by hand. The `addressbook` that the entry's
// Exec line names is found on PATH: a script that notes its process and arguments, then runs
// the built program. Each launch gets a folder of its own under the test's.
enum class Launcher { Option, GioLaunch, GioApi };

// GoogleTest finds this overload through the enum's namespace, so it has to stay beside Launcher;
// PrintToString then names the launcher in a trace instead of dumping its bytes.
void PrintTo(Launcher launcher, std::ostream *os)
{
    *os << (launcher == Launcher::Option      ? "the option itself"
            : launcher == Launcher::GioLaunch ? "gio launch"
                                              : "GIO's launching API");
}

// Two processes may be involved in a launch: the launcher, held as a QProcess, and the program,
// known by the process id that the script notes. They are one and the same only for
// Launcher::Option; GIO's launchers end and leave the program running on its own.
class DesktopLaunch : public ::testing::Test {
protected:
    // Launches the entry from `root`/elsewhere with `files`; the program's process is noted.
    void launch(Launcher launcher, const QString &root, const QStringList &files)
    {
        SCOPED_TRACE(::testing::PrintToString(launcher));
        // elsewhere(), entry() and arguments() all build their paths from root_, so it must be set
        // before the first of them is called.
        root_ = root;
        // The folders come first because QFile::copy doesn't create them. It doesn't overwrite
        // either, so a second launch with the same root would fail at the copy.
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/bin")));
        ASSERT_TRUE(QDir().mkpath(elsewhere()));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/data/applications")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ADDRESSBOOK_DESKTOP_ENTRY), entry()));
        const QString wrapper = root + QStringLiteral("/bin/addressbook");
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The shell's $$ stays the program's process id because exec replaces the shell instead of
        // starting a child. $0 is the script's path, so the notes land beside it as
        // addressbook.pid and addressbook.args. The .pid file is written first, so its presence
        // doesn't yet promise the arguments.
        script.write("#!/bin/sh\necho $$ > \"$0.pid\"\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
                     "exec '" ADDRESSBOOK_PROGRAM "' \"$@\"\n");
        // Closing writes out what is buffered, and Linux refuses to execute a file that is still
        // open for writing.
        script.close();
        ASSERT_TRUE(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Put in front of PATH, the script wins over an installed addressbook, while gio, the
        // shell and their tools are still found further along.
        env.insert(QStringLiteral("PATH"), root + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
        // Kept to the end of the test: started with the option, it is the program itself.
        processes_.push_back(std::make_unique<QProcess>());
        QProcess &launcherProcess = *processes_.back();
        launcherProcess.setProcessEnvironment(env);
        launcherProcess.setWorkingDirectory(elsewhere());
        // All three ways start in elsewhere() with the same environment. The option runs the
        // script directly, gio is given the entry's path, and the Python code looks the entry up
        // by id, which works because XDG_DATA_HOME points at the folder it was copied into.
        switch (launcher) {
        case Launcher::Option:
            launcherProcess.start(wrapper, QStringList{QStringLiteral("--desktop")} + files);
            break;
        case Launcher::GioLaunch:
            launcherProcess.start(QStringLiteral("gio"), QStringList{QStringLiteral("launch"), entry()} + files);
            break;
        case Launcher::GioApi:
            // Found by its id among the XDG data folders, as a desktop shell finds it.
            launcherProcess.start(
                QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("import sys, gi\n"
                                           "gi.require_version('Gio', '2.0')\n"
                                           "from gi.repository import Gio\n"
                                           "entry = Gio.DesktopAppInfo.new('addressbook.desktop')\n"
                                           "files = [Gio.File.new_for_path(f) for f in sys.argv[1:]]\n"
                                           "sys.exit(0 if entry and entry.launch(files, None) else 1)\n")}
                    + files);
            break;
        }
        ASSERT_TRUE(launcherProcess.waitForStarted(10000)) << launcherProcess.errorString().toStdString();
        // GIO's launchers exit once they have handed over, and a non-zero code means that the
        // hand-over failed. With the option the process is the program itself, which stays open,
        // so waiting for its end would run into the time limit.
        if (launcher != Launcher::Option) {
            ASSERT_TRUE(launcherProcess.waitForFinished(30000));
            ASSERT_EQ(launcherProcess.exitCode(), 0) << launcherProcess.readAllStandardError().toStdString();
        }
        // A launcher's exit doesn't mean that the script has run yet. The wait is for content,
        // since the shell's redirection creates the file before echo fills it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !TempDir::read(wrapper + QStringLiteral(".pid")).isEmpty(); }, 20000));
        launched_.push_back(TempDir::read(wrapper + QStringLiteral(".pid")).trimmed().toInt());
    }
    // What the entry gave the program, one argument a line.
    QByteArray arguments() const { return TempDir::read(root_ + QStringLiteral("/bin/addressbook.args")); }
    // The launcher's working folder is kept apart from the data folder, so that a book made in the
    // wrong one of the two can be told.
    QString elsewhere() const { return root_ + QStringLiteral("/elsewhere"); }
    QString entry() const { return root_ + QStringLiteral("/data/applications/addressbook.desktop"); }
    void TearDown() override
    {
        // Killing by the noted id reaches programs started through GIO, whose launcher QProcess
        // has already ended and can't stop them.
        for (const pid_t pid : launched_)
            ::kill(pid, SIGKILL);
    }
    TempDir dir_;
    // The root of the latest launch only; after a second launch the path helpers no longer speak
    // of the first.
    QString root_;
    std::vector<pid_t> launched_;
    // Held by pointer because a QProcess can be neither copied nor moved, as a growing vector
    // would require.
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(DesktopLaunch, WithoutAFileTheBookIsMadeInTheUsersOwnFolderWhateverLaunchedIt)
{
    // The window is a property of the build, so a build with the chooser skips the test instead of
    // waiting in vain for a book.
    if (builtStartupWindow() != StartupWindow::Splash)
        GTEST_SKIP() << "the chooser makes no book until one is picked";
    for (const Launcher launcher : {Launcher::Option, Launcher::GioLaunch, Launcher::GioApi}) {
        SCOPED_TRACE(::testing::PrintToString(launcher));
        // The enum's number names the folder, "0" for the option up to "2" for GIO's API, which
        // gives each launch the fresh root it needs.
        const QString root = dir_.path(QString::number(static_cast<int>(launcher)));
        ASSERT_NO_FATAL_FAILURE(launch(launcher, root, {}));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(root + QStringLiteral("/data/addressbook/Addresses.mdb")); }, 20000));
        // This comes after the wait for the book: by then the program has settled on its folder,
        // so an empty launcher folder really shows that nothing was made there.
        EXPECT_TRUE(QDir(elsewhere()).isEmpty()) << QDir(elsewhere()).entryList().join(u' ').toStdString();
        EXPECT_EQ(arguments(), QByteArray("--desktop\n"));
    }
}

TEST_F(DesktopLaunch, AFileOpenedFromTheDesktopIsTheBookItNames)
{
    if (builtStartupWindow() != StartupWindow::Splash)
        GTEST_SKIP() << "the chooser makes no book until one is picked";
    // Named relative to the launcher's folder, it is still that file, though the program then
    // works in its own folder.
    for (const Launcher launcher : {Launcher::GioLaunch, Launcher::GioApi}) {
        SCOPED_TRACE(::testing::PrintToString(launcher));
        const QString root = dir_.path(QString::number(static_cast<int>(launcher)));
        ASSERT_NO_FATAL_FAILURE(launch(launcher, root, {QStringLiteral("picked.mdb")}));
        const QString picked = elsewhere() + QStringLiteral("/picked.mdb");
        // Nothing creates picked.mdb beforehand, so its appearance in the launcher's folder shows
        // that the program took that path as its book.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(picked); }, 20000));
        // The test passes the bare name "picked.mdb"; GIO resolves it against its working folder
        // and hands over the full path. That is why the name survives the program's change of
        // folder.
        EXPECT_EQ(arguments(), "--desktop\n" + QFile::encodeName(picked) + '\n');
        EXPECT_FALSE(QFile::exists(root + QStringLiteral("/data/addressbook/Addresses.mdb")));
    }
}

TEST(CommandLine, WithoutADisplayOneLineSaysSoAndTheStatusIsOne)
{
    const struct {
        const char *name;
        const char *display;
        const char *waylandDisplay;
        const char *says;
    } cases[] = {
        {"nominal: neither is set", nullptr, nullptr, "(DISPLAY is not set, WAYLAND_DISPLAY is not set)"},
        {"robustness: DISPLAY names no server", ":97", nullptr,
         "(DISPLAY \":97\" could not be reached, WAYLAND_DISPLAY is not set)"},
        {"robustness: WAYLAND_DISPLAY names no compositor", nullptr, "wayland-97",
         "(DISPLAY is not set, WAYLAND_DISPLAY \"wayland-97\" could not be reached)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        QProcessEnvironment env = withoutDisplay();
        // Wayland socket names are looked up in this folder, and an unset WAYLAND_DISPLAY can
        // still mean the default socket there. An empty folder keeps a compositor of the test
        // machine out of reach.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path(QString()));
        // A nullptr leaves the variable out altogether, which the message reports as "is not set";
        // an empty value would be a different case.
        if (c.display)
            env.insert(QStringLiteral("DISPLAY"), QLatin1String(c.display));
        if (c.waylandDisplay)
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(c.waylandDisplay));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path(QString()));
        program.start(QStringLiteral(ADDRESSBOOK_PROGRAM), {});
        ASSERT_TRUE(program.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(program.exitCode(), 1) << err.toStdString();
        // Equality over the whole stream also rules out extra lines, such as the toolkit's own
        // complaints about platforms.
        EXPECT_EQ(err, QStringLiteral("addressbook: no display was found %1.\n").arg(QLatin1String(c.says)));
        // The working directory is the fresh folder, so a book made before the display was looked
        // for would show up here.
        EXPECT_FALSE(QFile::exists(dir.path(QStringLiteral("Addresses.mdb"))));
    }
}

// The counterpart of the desktop launch: without --desktop the book appears in the working
// directory, and the data folder under XDG_DATA_HOME isn't even created.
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
