// Every way a desktop ends the program runs the exit path: SIGTERM, SIGHUP and SIGINT sent to
// the program (or to a small copy of it that types an entry first) store the typed entry, write
// "Database.ini" and end with status 0, answering an open question or font dialog No or Cancel;
// the session manager's request before a log-out stores and writes too.
#include "app/startup.h"
#include "tests/app/form1_fixture.h"

#include <QGuiApplication>
#include <QProcess>

#include <csignal>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// Written by hand in the reader's tolerated form, so a file the program wrote differs from it.
const QByteArray kSettingsAtStart = "\"DejaVu Serif\"\n#TRUE#\n10.5\n";
const QByteArray kSettingsWritten = "\"DejaVu Serif\"\r\n#TRUE#\r\n10.5\r\n";

class Running {
public:
    Running(const QString &program, const QStringList &arguments, const QString &folder)
    {
        process_.setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(program, arguments);
    }
    ~Running()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Reads standard output until a line starting with `start` (true), or the time is up or
    // the program ended (false). The lines read are kept in said().
    bool waitForLine(const QString &start, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                said_ << line;
                if (line.startsWith(start))
                    return true;
            }
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 200)));
        }
    }
    void send(int signalNumber) const { ::kill(static_cast<pid_t>(process_.processId()), signalNumber); }
    // True when the program ended by itself within the time, with status 0.
    bool endsWithStatusZero(int timeoutMs = 10000)
    {
        if (!process_.waitForFinished(timeoutMs))
            return false;
        waitForLine(QStringLiteral("\x01")); // keeps the last lines for said()
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    QStringList said() const { return said_; }
    QString errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    QProcess process_;
    QStringList said_;
};

struct SignalCase {
    const char *name;
    const char *state;       // what the small copy does before the signals
    std::vector<int> sent;   // sent one right after the other
    const char *answerAfter; // the answer printed once the signals were sent, if any
};

void PrintTo(const SignalCase &c, std::ostream *out)
{
    *out << c.name;
}

class EndingBySignal : public ::testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override
    {
        makeBook(dir_.path(QStringLiteral("Addresses.mdb")), {row("Bob", "B", "", "Rome")});
        dir_.write(QStringLiteral("Database.ini"), kSettingsAtStart);
    }
    QString book() const { return dir_.path(QStringLiteral("Addresses.mdb")); }
    TempDir dir_;
};

TEST_P(EndingBySignal, StoresTheTypedEntryWritesTheSettingsAndEndsWithStatusZero)
{
    const SignalCase &c = GetParam();
    Running child(QStringLiteral(ADDRESSBOOK_ENDING_CHILD), {QLatin1String(c.state)}, dir_.path(QString()));
    ASSERT_TRUE(child.waitForLine(QStringLiteral("ready"))) << child.said().join('\n').toStdString();
    if (std::string_view(c.state) != "typed") {
        ASSERT_TRUE(child.waitForLine(QStringLiteral("modal:"))) << child.said().join('\n').toStdString();
    }
    const qsizetype saidBefore = child.said().size();
    for (int signalNumber : c.sent)
        child.send(signalNumber);

    ASSERT_TRUE(child.endsWithStatusZero()) << child.errors().toStdString();
    const QStringList after = child.said().mid(saidBefore);
    if (c.answerAfter)
        EXPECT_EQ(after.value(0), QString::fromUtf8(c.answerAfter)) << after.join('\n').toStdString();
    else
        EXPECT_TRUE(after.isEmpty()) << after.join('\n').toStdString();
    const std::vector<Row> stored = readBook(book());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1], row("Ann", "", "", "Oslo", ""));
    EXPECT_EQ(TempDir::read(dir_.path(QStringLiteral("Database.ini"))), kSettingsWritten);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingBySignal,
    ::testing::Values(SignalCase{"SIGTERM_while_typing", "typed", {SIGTERM}, nullptr},
                      SignalCase{"SIGHUP_while_typing", "typed", {SIGHUP}, nullptr},
                      SignalCase{"SIGINT_while_typing", "typed", {SIGINT}, nullptr},
                      SignalCase{"two_SIGTERMs_at_once", "typed", {SIGTERM, SIGTERM}, nullptr},
                      SignalCase{"SIGTERM_while_a_question_is_open", "question", {SIGTERM}, "answer: No"},
                      SignalCase{"SIGTERM_while_the_font_dialog_is_open", "font", {SIGTERM}, nullptr}),
    [](const ::testing::TestParamInfo<SignalCase> &param) { return std::string(param.param.name); });

TEST_F(EndingBySignal, ASecondSignalAnswersTheMessageTheEndingShowsSoNothingHangs)
{
    // A read-only book refuses the typed entry at the end, and the exit path says so in a box.
    ASSERT_EQ(::chmod(QFile::encodeName(book()).constData(), 0444), 0);
    Running child(QStringLiteral(ADDRESSBOOK_ENDING_CHILD), {QStringLiteral("typed")}, dir_.path(QString()));
    ASSERT_TRUE(child.waitForLine(QStringLiteral("ready"))) << child.said().join('\n').toStdString();
    child.send(SIGTERM);
    ASSERT_TRUE(child.waitForLine(QStringLiteral("modal: Address Book"))) << child.said().join('\n').toStdString();
    child.send(SIGTERM);

    ASSERT_TRUE(child.endsWithStatusZero()) << child.errors().toStdString();
    EXPECT_TRUE(child.said().contains(QStringLiteral("answer: Ok")));
    EXPECT_EQ(readBook(book()).size(), 1u);
    EXPECT_EQ(TempDir::read(dir_.path(QStringLiteral("Database.ini"))), kSettingsWritten);
}

TEST_F(EndingBySignal, TwoSignalsReadTogetherEndTheProgramThoughItsExitPathMeetsAFailure)
{
    // A read-only book refuses the typed entry at the end, which the first ending would say;
    // the second signal, read with the first, says that nobody is there to answer.
    ASSERT_EQ(::chmod(QFile::encodeName(book()).constData(), 0444), 0);
    Running child(QStringLiteral(ADDRESSBOOK_ENDING_CHILD), {QStringLiteral("typed")}, dir_.path(QString()));
    ASSERT_TRUE(child.waitForLine(QStringLiteral("ready"))) << child.said().join('\n').toStdString();
    // Held stopped, the copy takes both at once when it goes on: two different signals, as two
    // of the same kind would be one while they wait.
    child.send(SIGSTOP);
    child.send(SIGTERM);
    child.send(SIGHUP);
    child.send(SIGCONT);

    ASSERT_TRUE(child.endsWithStatusZero()) << child.said().join('\n').toStdString() << child.errors().toStdString();
    EXPECT_EQ(readBook(book()).size(), 1u);
    EXPECT_EQ(TempDir::read(dir_.path(QStringLiteral("Database.ini"))), kSettingsWritten);
}

TEST_F(EndingBySignal, TheProgramItselfEndsOnSigtermThroughItsExitPath)
{
    if (builtStartupWindow() != StartupWindow::Splash)
        GTEST_SKIP() << "the chooser waits for a book to be picked; the copy above covers the ending";
    QFile::remove(book()); // the program makes the book when its main window opens
    Running program(QStringLiteral(ADDRESSBOOK_PROGRAM), {}, dir_.path(QString()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return QFile::exists(book()); }, 10000));
    program.send(SIGTERM);

    ASSERT_TRUE(program.endsWithStatusZero()) << program.errors().toStdString();
    EXPECT_EQ(TempDir::read(dir_.path(QStringLiteral("Database.ini"))), kSettingsWritten);
    EXPECT_TRUE(readBook(book()).empty());
}

using EndingBySession = MainWindowTest;

TEST_F(EndingBySession, ALogOutRequestStoresTheTypedEntryAndWritesTheSettingsAndTheProgramGoesOn)
{
    dir_.write(QStringLiteral("Database.ini"), kSettingsAtStart);
    ASSERT_NO_FATAL_FAILURE(open({row("Bob")}));
    click(form_->Command2);
    typeInto(form_->Text1[0], QStringLiteral("Ann"));

    form_->commitSession();
    EXPECT_EQ(readBook(book()), (std::vector<Row>{row("Bob"), row("Ann", "", "", "", "")}));
    EXPECT_EQ(TempDir::read(dir_.path(QStringLiteral("Database.ini"))), kSettingsWritten);
    EXPECT_EQ(programEnds_, 0);
    EXPECT_TRUE(messages_.shown.isEmpty());

    // The log-out was called off: typing on stores into the same entry.
    typeInto(form_->Text1[1], QStringLiteral("Lee"));
    click(form_->Command4);
    EXPECT_EQ(readBook(book()), (std::vector<Row>{row("Bob"), row("Ann", "Lee", "", "", "")}));
    // The window hears the session manager's request (this also lets go of it).
    EXPECT_TRUE(QObject::disconnect(qApp, &QGuiApplication::commitDataRequest, form_.get(), nullptr));
}

TEST_F(EndingBySession, ASettingsFileThatCannotBeWrittenAtALogOutIsShownAndTheProgramGoesOn)
{
    ASSERT_TRUE(QDir().mkpath(dir_.path(QStringLiteral("Database.ini"))));
    ASSERT_NO_FATAL_FAILURE(open({row("Bob")}));
    messages_.shown.clear(); // the load's word on the folder

    form_->commitSession();
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(messages_.shown[0].title, QStringLiteral("Address Book"));
    EXPECT_TRUE(messages_.shown[0].prompt.endsWith(QStringLiteral("The print font was not saved.")))
        << messages_.shown[0].prompt.toStdString();
    EXPECT_EQ(programEnds_, 0);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_TRUE(QFileInfo(dir_.path(QStringLiteral("Database.ini"))).isDir());
}

} // namespace
