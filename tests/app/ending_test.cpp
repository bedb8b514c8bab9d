// Every way a desktop ends the program runs the exit path: SIGTERM, SIGHUP and SIGINT sent to
// the program (or to a small copy of it that types an entry first) store the typed entry, write
// "Database.ini" and end with status 0, answering an open question or font dialog No or Cancel;
// the session manager's request before a log-out stores and writes too. Such an ending shows
// nothing modal: an entry the book refuses goes to a card in the recovery folder, which the
// tool imports and the next start names, and a settings file that cannot be written is said on
// stderr.
#include "app/startup.h"
#include "tests/app/main_window_fixture.h"

#include <QGuiApplication>
#include <QProcess>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// Written by hand in the reader's tolerated form, so a file the program wrote differs from it.
const QByteArray kSettingsAtStart = "\"DejaVu Serif\"\n#TRUE#\n10.5\n";
const QByteArray kSettingsWritten = "\"DejaVu Serif\"\r\n#TRUE#\r\n10.5\r\n";

class Running {
public:
    // `fileSizeLimit` (bytes, 0 for none) makes every write past it fail, as a full disk does.
    Running(const QString &program, const QStringList &arguments, const QString &folder, rlim_t fileSizeLimit = 0)
    {
        process_.setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), folder + QStringLiteral("/state"));
        process_.setProcessEnvironment(env);
        if (fileSizeLimit > 0) {
            process_.setChildProcessModifier([fileSizeLimit] {
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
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

// What an ending nobody asked for meets when the book refuses the typed entry.
struct RefusalCase {
    const char *name;
    const char *state;     // what the small copy types
    int signalNumber;      // the ending
    rlim_t fileSizeLimit;  // a full disk: writes past this many bytes fail
    bool otherCopyChanges; // another copy changes the first name after it was shown
    Row kept;              // what the card holds
};

void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << c.name;
}

class EndingWithARefusedEntry : public ::testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override
    {
        // Enough entries that the book is larger than a full disk leaves room for.
        std::vector<Row> rows{row("Bob", "B", "", "Rome")};
        for (int i = 0; i < 40; ++i)
            rows.push_back(row("Someone", "Else", "A street long enough to fill a page or two", "Town"));
        makeBook(book(), rows);
        dir_.write(QStringLiteral("Database.ini"), kSettingsAtStart);
    }
    QString book() const { return dir_.path(QStringLiteral("Addresses.mdb")); }
    QString recoveryFolder() const { return dir_.path(QStringLiteral("state/addressbook")); }
    TempDir dir_;
};

TEST_P(EndingWithARefusedEntry, KeepsTheTypedEntryInACardShowsNothingAndEndsWithStatusZero)
{
    const RefusalCase &c = GetParam();
    Running child(QStringLiteral(ADDRESSBOOK_ENDING_CHILD), {QLatin1String(c.state)}, dir_.path(QString()),
                  c.fileSizeLimit);
    ASSERT_TRUE(child.waitForLine(QStringLiteral("ready"))) << child.said().join('\n').toStdString();
    if (c.otherCopyChanges)
        sqlOn(book(), "UPDATE Addresses SET FirstName = 'Robert' WHERE FirstName = 'Bob'");
    const qsizetype saidBefore = child.said().size();
    child.send(c.signalNumber);

    // A box waiting for OK would keep it running until the bound.
    ASSERT_TRUE(child.endsWithStatusZero()) << child.errors().toStdString();
    EXPECT_TRUE(child.said().mid(saidBefore).isEmpty()) << child.said().mid(saidBefore).join('\n').toStdString();
    const QString errors = child.errors();
    const QStringList cards = QDir(recoveryFolder()).entryList({QStringLiteral("*.vcf")}, QDir::Files);
    ASSERT_EQ(cards.size(), 1) << errors.toStdString();
    const QString card = QDir(recoveryFolder()).filePath(cards[0]);
    EXPECT_TRUE(errors.contains(quoted(card))) << errors.toStdString();
    EXPECT_EQ(readBook(book()).size(), 41u);
    EXPECT_EQ(TempDir::read(dir_.path(QStringLiteral("Database.ini"))), kSettingsWritten);

    // The tool brings the card into a book.
    const QString restored = dir_.path(QStringLiteral("restored.mdb"));
    QProcess tool;
    tool.start(QStringLiteral(ADDRESSBOOK_TOOL), {QStringLiteral("import"), restored, card});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(readBook(restored), std::vector<Row>{c.kept});
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, EndingWithARefusedEntry,
    ::testing::Values(RefusalCase{"another_copy_changed_the_field_SIGTERM", "edited", SIGTERM, 0, true,
                                  row("Ann", "B", "", "Rome", "")},
                      RefusalCase{"another_copy_changed_the_field_SIGHUP", "edited", SIGHUP, 0, true,
                                  row("Ann", "B", "", "Rome", "")},
                      RefusalCase{"full_disk_SIGTERM", "typed", SIGTERM, 4096, false, row("Ann", "", "", "Oslo", "")},
                      RefusalCase{"full_disk_SIGINT", "typed", SIGINT, 4096, false, row("Ann", "", "", "Oslo", "")}),
    [](const ::testing::TestParamInfo<RefusalCase> &param) { return std::string(param.param.name); });

// The card an ending keeps is for its owner's eyes only, and the next start names it once: the
// marker that makes it named is the ending's own.
TEST_F(EndingWithARefusedEntry, TheCardAnEndingKeepsIsTheOwnersAloneAndTheNextStartNamesItOnce)
{
    Running child(QStringLiteral(ADDRESSBOOK_ENDING_CHILD), {QStringLiteral("edited")}, dir_.path(QString()));
    ASSERT_TRUE(child.waitForLine(QStringLiteral("ready"))) << child.said().join('\n').toStdString();
    sqlOn(book(), "UPDATE Addresses SET FirstName = 'Robert' WHERE FirstName = 'Bob'");
    child.send(SIGTERM);
    ASSERT_TRUE(child.endsWithStatusZero()) << child.errors().toStdString();
    const QStringList cards = QDir(recoveryFolder()).entryList({QStringLiteral("*.vcf")}, QDir::Files);
    ASSERT_EQ(cards.size(), 1);
    const QString card = QDir(recoveryFolder()).filePath(cards[0]);
    struct stat facts {};
    ASSERT_EQ(::stat(QFile::encodeName(card).constData(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0600u);

    ScriptedMessageBox messages;
    const auto start = [&] {
        auto form = std::make_unique<MainWindow>(messages);
        form->setProgramEnder([] {});
        form->setRecoveryFolder(recoveryFolder());
        form->navigator->setDatabaseName(book());
        form->showModeless();
        QTest::qWait(50); // the word comes once the window is shown
        return form;
    };
    start();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].prompt,
              QStringLiteral("An entry could not be stored when the program last ended; it is kept in %1. "
                             "addressbook-tool import brings it into a book.")
                  .arg(quoted(card)));
    start();
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(QFile::exists(card));
}

// The last resort: when the book refuses the entry and no card can be written either, an ending
// nobody asked for still ends, and what was typed goes to stderr as a card, never lost unseen.
TEST_F(EndingWithARefusedEntry, WithNoFolderForTheCardTheProgramEndsAndTheTypedValuesReachStderr)
{
    dir_.write(QStringLiteral("state"), "a file where the folder would be\n");
    Running child(QStringLiteral(ADDRESSBOOK_ENDING_CHILD), {QStringLiteral("edited")}, dir_.path(QString()));
    ASSERT_TRUE(child.waitForLine(QStringLiteral("ready"))) << child.said().join('\n').toStdString();
    sqlOn(book(), "UPDATE Addresses SET FirstName = 'Robert' WHERE FirstName = 'Bob'");
    const qsizetype saidBefore = child.said().size();
    child.send(SIGTERM);

    ASSERT_TRUE(child.endsWithStatusZero()) << child.errors().toStdString();
    EXPECT_TRUE(child.said().mid(saidBefore).isEmpty()) << child.said().mid(saidBefore).join('\n').toStdString();
    const QString errors = child.errors();
    EXPECT_TRUE(errors.contains(QStringLiteral("The entry could not be stored: "))) << errors.toStdString();
    const qsizetype begin = errors.indexOf(QStringLiteral("BEGIN:VCARD\r\n"));
    const qsizetype end = errors.indexOf(QStringLiteral("END:VCARD\r\n"));
    ASSERT_GE(begin, 0) << errors.toStdString();
    ASSERT_GT(end, begin) << errors.toStdString();
    const QString card = errors.mid(begin, end - begin);
    EXPECT_TRUE(card.contains(QStringLiteral("\r\nN:B;Ann;;;\r\n"))) << card.toStdString();
    EXPECT_TRUE(card.contains(QStringLiteral("\r\nADR:;;;Rome;;;\r\n"))) << card.toStdString();
    EXPECT_EQ(readBook(book()).front(), row("Robert", "B", "", "Rome"));
    EXPECT_EQ(TempDir::read(dir_.path(QStringLiteral("Database.ini"))), kSettingsWritten);
}

TEST_F(EndingBySignal, ASettingsFileThatCannotBeWrittenIsSaidOnStderrOnly)
{
    Running child(QStringLiteral(ADDRESSBOOK_ENDING_CHILD), {QStringLiteral("typed")}, dir_.path(QString()));
    ASSERT_TRUE(child.waitForLine(QStringLiteral("ready"))) << child.said().join('\n').toStdString();
    ASSERT_TRUE(QFile::remove(dir_.path(QStringLiteral("Database.ini"))));
    ASSERT_TRUE(QDir().mkpath(dir_.path(QStringLiteral("Database.ini"))));
    const qsizetype saidBefore = child.said().size();
    child.send(SIGTERM);

    ASSERT_TRUE(child.endsWithStatusZero()) << child.errors().toStdString();
    EXPECT_TRUE(child.said().mid(saidBefore).isEmpty()) << child.said().mid(saidBefore).join('\n').toStdString();
    EXPECT_TRUE(child.errors().contains(QStringLiteral("The print font was not saved.")))
        << child.errors().toStdString();
    EXPECT_EQ(readBook(book()).size(), 2u);
}

TEST_F(EndingBySignal, TwoSignalsReadTogetherEndTheProgramThoughItsExitPathMeetsAFailure)
{
    // Another copy's change to the edited field makes the book refuse the typed entry at the
    // end; two signals read at once must still end the program, with nothing shown.
    Running child(QStringLiteral(ADDRESSBOOK_ENDING_CHILD), {QStringLiteral("edited")}, dir_.path(QString()));
    ASSERT_TRUE(child.waitForLine(QStringLiteral("ready"))) << child.said().join('\n').toStdString();
    sqlOn(book(), "UPDATE Addresses SET FirstName = 'Robert'");
    const qsizetype saidBefore = child.said().size();
    // Held stopped, the copy takes both at once when it goes on: two different signals, as two
    // of the same kind would be one while they wait.
    child.send(SIGSTOP);
    child.send(SIGTERM);
    child.send(SIGHUP);
    child.send(SIGCONT);

    ASSERT_TRUE(child.endsWithStatusZero()) << child.said().join('\n').toStdString() << child.errors().toStdString();
    EXPECT_TRUE(child.said().mid(saidBefore).isEmpty()) << child.said().mid(saidBefore).join('\n').toStdString();
    EXPECT_EQ(readBook(book()), std::vector<Row>{row("Robert", "B", "", "Rome")});
    EXPECT_EQ(QDir(dir_.path(QStringLiteral("state/addressbook"))).entryList({QStringLiteral("*.vcf")}).size(), 1);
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
    click(form_->addButton);
    typeInto(form_->entryBoxes[0], QStringLiteral("Ann"));

    form_->commitSession();
    EXPECT_EQ(readBook(book()), (std::vector<Row>{row("Bob"), row("Ann", "", "", "", "")}));
    EXPECT_EQ(TempDir::read(dir_.path(QStringLiteral("Database.ini"))), kSettingsWritten);
    EXPECT_EQ(programEnds_, 0);
    EXPECT_TRUE(messages_.shown.isEmpty());

    // The log-out was called off: typing on stores into the same entry.
    typeInto(form_->entryBoxes[1], QStringLiteral("Lee"));
    click(form_->doneButton);
    EXPECT_EQ(readBook(book()), (std::vector<Row>{row("Bob"), row("Ann", "Lee", "", "", "")}));
    // The window hears the session manager's request (this also lets go of it).
    EXPECT_TRUE(QObject::disconnect(qApp, &QGuiApplication::commitDataRequest, form_.get(), nullptr));
}

TEST_F(EndingBySession, ALogOutShowsNothingKeepsARefusedEntryAndTheProgramGoesOn)
{
    const QString folder = dir_.path(QStringLiteral("state"));
    ASSERT_TRUE(QDir().mkpath(dir_.path(QStringLiteral("Database.ini"))));
    ASSERT_NO_FATAL_FAILURE(open({row("Bob")}));
    form_->setRecoveryFolder(folder);
    click(form_->editButton);
    typeInto(form_->entryBoxes[1], QStringLiteral("Lee"));
    sqlOn(book(), "UPDATE Addresses SET LastName = 'Stone'");
    messages_.shown.clear(); // the load's word on the folder

    form_->commitSession();
    EXPECT_TRUE(messages_.shown.isEmpty());
    EXPECT_EQ(programEnds_, 0);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_TRUE(QFileInfo(dir_.path(QStringLiteral("Database.ini"))).isDir());
    const QStringList cards = QDir(folder).entryList({QStringLiteral("*.vcf")}, QDir::Files);
    ASSERT_EQ(cards.size(), 1);
    const QByteArray card = TempDir::read(QDir(folder).filePath(cards[0]));
    EXPECT_TRUE(card.contains("N:Lee;Bob;;;\r\n")) << card.toStdString();

    // The log-out was called off: the entry is still being edited, and Done stores it over.
    EXPECT_EQ(form_->entryBoxes[1]->text(), QStringLiteral("Lee"));
    click(form_->doneButton);
    EXPECT_EQ(readBook(book()), std::vector<Row>{row("Bob", "Lee")});
}

// File, Exit and the close box are endings the user asked for: an entry the book refuses then
// is never lost. It goes to a card in the recovery folder, which the message names, and the
// program ends; when the card cannot be written either, the program stays open with the typed
// text, and Done stores it once the cause is mended.
using EndingAsked = MainWindowTest;

const std::function<void(MainWindow &)> kFileExit = [](MainWindow &window) { window.exitAction->trigger(); };
const std::function<void(MainWindow &)> kCloseBox = [](MainWindow &window) { window.close(); };

TEST_F(EndingAsked, AnEntryTheBookRefusesIsKeptInACardTheMessageNames)
{
    const struct {
        const char *name;
        std::function<void(const QString &, MainWindow &)> refuse; // types an entry the book then refuses
        std::function<void(MainWindow &)> end;
        QString refusal;
        const char *inCard;
    } cases[] = {
        {"another copy's change of the field, File Exit",
         [](const QString &book, MainWindow &window) {
             click(window.editButton);
             typeInto(window.entryBoxes[1], QStringLiteral("Lee"));
             sqlOn(book, "UPDATE Addresses SET LastName = 'Stone'");
         },
         kFileExit,
         QStringLiteral("The entry could not be stored: another copy of the program changed it since it was shown "
                        "here: Last Name now holds \"Stone\"."),
         "N:Lee;Bob;;;\r\n"},
        {"a new entry the book refuses, the close box",
         [](const QString &book, MainWindow &window) {
             sqlOn(book, "CREATE UNIQUE INDEX OneFirstName ON Addresses (FirstName)");
             click(window.addButton);
             typeInto(window.entryBoxes[0], QStringLiteral("Bob"));
             typeInto(window.entryBoxes[3], QStringLiteral("Oslo"));
         },
         kCloseBox, QString(), "ADR:;;;Oslo;;;\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(book());
        const QString folder = dir_.path(QStringLiteral("state-%1").arg(&c - cases));
        ASSERT_NO_FATAL_FAILURE(open({row("Bob")}));
        form_->setRecoveryFolder(folder);
        programEnds_ = 0;
        c.refuse(book(), *form_);
        messages_.shown.clear();
        c.end(*form_);

        EXPECT_EQ(programEnds_, 1);
        const QStringList cards = QDir(folder).entryList({QStringLiteral("*.vcf")}, QDir::Files);
        ASSERT_EQ(cards.size(), 1);
        const QString card = QDir(folder).filePath(cards[0]);
        EXPECT_TRUE(TempDir::read(card).contains(c.inCard)) << TempDir::read(card).toStdString();
        ASSERT_EQ(messages_.shown.size(), 1);
        const QString kept = QStringLiteral(" The entry, with what you typed, is kept in %1; addressbook-tool import "
                                            "brings it into a book.")
                                 .arg(quoted(card));
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(messages_.shown[0].prompt, c.refusal + kept);
        }
        EXPECT_TRUE(messages_.shown[0].prompt.startsWith(QStringLiteral("The entry could not be stored: ")))
            << messages_.shown[0].prompt.toStdString();
        EXPECT_TRUE(messages_.shown[0].prompt.endsWith(kept)) << messages_.shown[0].prompt.toStdString();
        form_.reset();
    }
}

TEST_F(EndingAsked, WhenNoCardCanBeWrittenEitherTheWindowStaysWithTheTypedText)
{
    // The book refuses a second entry of the same first name until the index goes.
    ASSERT_NO_FATAL_FAILURE(open({row("Bob")}, [](const QString &path) {
        sqlOn(path, "CREATE UNIQUE INDEX OneFirstName ON Addresses (FirstName)");
    }));
    dir_.write(QStringLiteral("state"), "a file where the folder would be\n");
    const QString folder = dir_.path(QStringLiteral("state/addressbook"));
    form_->setRecoveryFolder(folder);
    click(form_->addButton);
    typeInto(form_->entryBoxes[0], QStringLiteral("Bob"));
    typeInto(form_->entryBoxes[3], QStringLiteral("Oslo"));
    messages_.shown.clear();
    form_->exitAction->trigger();
    EXPECT_FALSE(form_->close()); // the close box is refused as well, for the same reason
    ASSERT_EQ(messages_.shown.size(), 2);
    const QString &said = messages_.shown[0].prompt;
    EXPECT_TRUE(said.startsWith(QStringLiteral("The entry could not be stored: "))) << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral(" The entry could not be kept in %1: the folder cannot be made. The "
                                             "program stays open, with what you typed in the boxes.")
                                  .arg(quoted(folder))))
        << said.toStdString();
    EXPECT_EQ(messages_.shown[1].prompt, said);
    EXPECT_EQ(messages_.shown[1].title, QStringLiteral("Address Book"));
    EXPECT_EQ(programEnds_, 0);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(shown(), QStringList({"Bob", "", "", "Oslo", ""}));
    EXPECT_EQ(editingSurface(), -1);
    EXPECT_EQ(form_->navigator->recordset().editMode(), Recordset::EditMode::Adding);

    // Once the cause is gone, the way out stores the entry and ends, saying nothing more.
    sqlOn(book(), "DROP INDEX OneFirstName");
    form_->exitAction->trigger();
    EXPECT_EQ(programEnds_, 1);
    EXPECT_EQ(messages_.shown.size(), 2);
    EXPECT_EQ(readBook(book()), (std::vector<Row>{row("Bob"), row("Bob", "", "", "Oslo", "")}));
}

TEST_F(EndingBySession, TheNextStartNamesAKeptEntryOnce)
{
    const QString folder = dir_.path(QStringLiteral("state"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString card = dir_.write(QStringLiteral("state/unstored-entry-20261224-150000.vcf"),
                                    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nEND:VCARD\r\n");
    dir_.write(QStringLiteral("state/unstored-entry-20261224-150000.vcf.untold"), {});
    dir_.write(QStringLiteral("state/unstored-entry-20261223-090000.vcf"),
               "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Old\r\nEND:VCARD\r\n"); // named before
    makeBook(book(), {row("Bob")});
    const auto start = [this, &folder] {
        auto form = std::make_unique<MainWindow>(messages_);
        form->setProgramEnder([] {});
        form->setRecoveryFolder(folder);
        form->showModeless();
        QTest::qWait(50); // the word comes once the window is shown
        return form;
    };
    const std::unique_ptr<MainWindow> first = start();

    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_EQ(messages_.shown[0].prompt,
              QStringLiteral("An entry could not be stored when the program last ended; it is kept in %1. "
                             "addressbook-tool import brings it into a book.")
                  .arg(quoted(card)));
    EXPECT_TRUE(QFile::exists(card));

    const std::unique_ptr<MainWindow> second = start();
    EXPECT_EQ(messages_.shown.size(), 1);
}

} // namespace
