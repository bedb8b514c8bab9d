// The start of the program under each build setting: exactly one start-up window opens, and
// it leads to the main window showing the book.
#include "app/book_chooser.h"
#include "app/main_window.h"
#include "app/program_arguments.h"
#include "app/splash_window.h"
#include "app/startup.h"
#include "tests/support/book_fixture.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The wait itself is the splash window's own test; here it only has to pass.
constexpr std::chrono::milliseconds kShortSplash{50};

// Each test runs in a fresh temporary directory, made the current one, holding a book with the
// single entry Ada Lovelace. No test tells the main window where the book is, so reading "Ada"
// from it shows that it loaded the book found there. The window is built with the fixture but
// stays unloaded until a start-up window leads to it.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current directory belongs to the whole process, so it is noted before the change;
        // otherwise later tests would run inside this one's directory.
        previousDir_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path(QString())));
        makeBook(dir_.path(QStringLiteral("Addresses.mdb")), {row("Ada", "Lovelace")});
        form_.setProgramEnder([] {});
    }
    // Runs before the members are destroyed, so the process has already left the directory when
    // dir_ goes.
    void TearDown() override { QDir::setCurrent(previousDir_); }

    // Lists the top-level widgets that are showing; hidden ones may still exist and are passed
    // over. The tests compare the whole list, so an extra window fails them as much as a missing
    // one. No expected list holds more than one window, so the order does not matter.
    static QList<QWidget *> visibleWindows()
    {
        QList<QWidget *> shown;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible())
                shown << w;
        }
        return shown;
    }

    TempDir dir_;
    QString previousDir_;
    ScriptedMessageBox messages_;
    // Given messages_ when built, so it must stay declared after it: members are built in this
    // order and destroyed in reverse.
    MainWindow form_{messages_};
};

TEST_F(StartupTest, TheProgramIsBuiltWithTheConfiguredStartupWindow)
{
    EXPECT_EQ(builtStartupWindow(), startupWindowNamed(ADDRESSBOOK_STARTUP_CONFIGURED));
    EXPECT_EQ(startupWindowNamed("splash"), StartupWindow::Splash);
    EXPECT_EQ(startupWindowNamed("chooser"), StartupWindow::Chooser);
    // Names are matched by exact case, and an unknown one gives no window rather than a default.
    EXPECT_EQ(startupWindowNamed("Chooser"), std::nullopt);
}

TEST_F(StartupTest, TheSplashSettingOpensTheSplashWhichGivesWayToTheMainWindow)
{
    // The pointer is held to the end of the test because the splash is still asked for its timer
    // after it has been hidden.
    const std::unique_ptr<QWidget> startup = openStartupWindow(StartupWindow::Splash, form_, messages_, kShortSplash);
    auto *splash = qobject_cast<SplashWindow *>(startup.get());
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(visibleWindows(), QList<QWidget *>{splash});
    EXPECT_FALSE(form_.isLoaded());

    // Runs the event loop, without which the splash's timer could not fire, and returns as soon as
    // the window shows; 2000 ms is only the limit for a 50 ms splash.
    ASSERT_TRUE(QTest::qWaitFor([this] { return form_.isVisible(); }, 2000));
    EXPECT_EQ(visibleWindows(), QList<QWidget *>{&form_});
    EXPECT_FALSE(splash->showMainTimer->isActive());
    EXPECT_EQ(form_.binding()->text(0), "Ada");
    EXPECT_TRUE(messages_.shown.isEmpty());
}

// The splash is gone before the main window loads: a message of the load shows over no window.
TEST_F(StartupTest, TheSplashIsHiddenBeforeTheMainWindowLoads)
{
    // Must be written before the main window loads. The load complains of its second line, and
    // that message box gives the test a moment in the middle of the load at which to look at the
    // windows.
    dir_.write(QStringLiteral("Database.ini"), "\"DejaVu Serif\"\r\n\"yes\"\r\n12\r\n");
    // No duration is given, so the splash stays for its default time; hence the longer limit of
    // 4000 ms below.
    const std::unique_ptr<QWidget> startup = openStartupWindow(StartupWindow::Splash, form_, messages_);
    auto *splash = qobject_cast<SplashWindow *>(startup.get());
    ASSERT_NE(splash, nullptr);
    // Starts with the splash in it, so that the check for an empty list fails if the message never
    // appears and the hook never runs.
    QList<QWidget *> visibleAtLoad{splash};
    messages_.onShow = [&](const ShownBox &) { visibleAtLoad = visibleWindows(); };

    ASSERT_TRUE(QTest::qWaitFor([this] { return form_.isVisible(); }, 4000));
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_TRUE(messages_.shown[0].prompt.contains(QStringLiteral("line 2")))
        << messages_.shown[0].prompt.toStdString();
    EXPECT_EQ(visibleAtLoad, QList<QWidget *>());
    EXPECT_FALSE(splash->showMainTimer->isActive());
    EXPECT_EQ(visibleWindows(), QList<QWidget *>{&form_});
}

TEST_F(StartupTest, TheChooserSettingOpensTheChooserWhichLeadsToTheMainWindow)
{
    const std::unique_ptr<QWidget> startup = openStartupWindow(StartupWindow::Chooser, form_, messages_);
    auto *chooser = qobject_cast<BookChooser *>(startup.get());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(visibleWindows(), QList<QWidget *>{chooser});
    EXPECT_FALSE(form_.isLoaded());
    EXPECT_EQ(chooser->pathBox->text(), "");

    // Cancelling still leads to the main window, with the default book. The click is handled
    // before mouseClick returns, so the next line needs no waiting.
    QTest::mouseClick(chooser->cancelButton, Qt::LeftButton);
    EXPECT_EQ(visibleWindows(), QList<QWidget *>{&form_});
    EXPECT_EQ(form_.binding()->text(0), "Ada");
    EXPECT_TRUE(messages_.shown.isEmpty());
}

} // namespace

namespace {

TEST(ProgramArguments, OneOptionalBookAPathOrAUriBesideQtsOwnOptions)
{
    using Action = ProgramArguments::Action;
    const QString program = QStringLiteral("addressbook");
    const QString desktop = QStringLiteral("--desktop");
    const struct {
        const char *name;
        QStringList given;
        Action action;
        std::optional<QString> book;
        bool fromLauncher;
    } cases[] = {
        {"nominal: none is the default book", {}, Action::Run, std::nullopt, false},
        {"nominal: a path",
         {QStringLiteral("/home/ann/Friends.mdb")},
         Action::Run,
         QStringLiteral("/home/ann/Friends.mdb"),
         false},
        {"nominal: a URI, passed on as given",
         {QStringLiteral("postgresql://ann@db.example/office?sslmode=verify-full")},
         Action::Run,
         QStringLiteral("postgresql://ann@db.example/office?sslmode=verify-full"),
         false},
        {"nominal: a file named like an option, written as a path",
         {QStringLiteral("./-book.mdb")},
         Action::Run,
         QStringLiteral("./-book.mdb"),
         false},
        {"nominal: --help", {QStringLiteral("--help")}, Action::Help, std::nullopt, false},
        {"nominal: -h", {QStringLiteral("-h")}, Action::Help, std::nullopt, false},
        {"nominal: --version after a book",
         {QStringLiteral("a.mdb"), QStringLiteral("--version")},
         Action::Version,
         std::nullopt,
         false},
        {"nominal: Qt's options with their values are Qt's",
         {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--style=Fusion"),
          QStringLiteral("-reverse"), QStringLiteral("a.mdb"), QStringLiteral("-session"), QStringLiteral("1-2")},
         Action::Run,
         QStringLiteral("a.mdb"),
         false},
        {"nominal: the desktop entry without a file", {desktop}, Action::Run, std::nullopt, true},
        {"nominal: the desktop entry with a file",
         {desktop, QStringLiteral("/home/ann/b.mdb")},
         Action::Run,
         QStringLiteral("/home/ann/b.mdb"),
         true},
        {"nominal: --desktop anywhere among the arguments",
         {QStringLiteral("b.mdb"), desktop},
         Action::Run,
         QStringLiteral("b.mdb"),
         true},
        {"edge: a desktop entry's path is a book like any other",
         {QStringLiteral("/usr/share/applications/addressbook.desktop")},
         Action::Run,
         QStringLiteral("/usr/share/applications/addressbook.desktop"),
         false},
        {"robustness: --desktop with two books",
         {desktop, QStringLiteral("a.mdb"), QStringLiteral("b.mdb")},
         Action::Usage,
         std::nullopt,
         false},
        {"robustness: a connection string of keywords",
         {QStringLiteral("host=db dbname=office")},
         Action::Usage,
         std::nullopt,
         false},
        {"robustness: two books",
         {QStringLiteral("a.mdb"), QStringLiteral("b.mdb")},
         Action::Usage,
         std::nullopt,
         false},
        {"robustness: an unknown option", {QStringLiteral("--verbose")}, Action::Usage, std::nullopt, false},
        {"robustness: a flag of Qt's given a value",
         {QStringLiteral("-reverse=1")},
         Action::Usage,
         std::nullopt,
         false},
        {"robustness: Qt's option without its value",
         {QStringLiteral("-platform")},
         Action::Usage,
         std::nullopt,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The program name goes first, as in a real argument list. A Usage result also drops the
        // launcher flag: "--desktop a.mdb b.mdb" is expected to give fromLauncher false.
        const ProgramArguments read = readProgramArguments(QStringList{program} + c.given);
        EXPECT_EQ(read.action, c.action);
        EXPECT_EQ(read.book, c.book);
        EXPECT_EQ(read.fromLauncher, c.fromLauncher);
    }
}

} // namespace
