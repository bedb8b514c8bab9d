// The windows over a book on the run's PostgreSQL server: a URI typed into the chooser opens
// it, other users' additions show in the main window without reopening, and a server that
// cannot be reached leaves the window with no book and a message that hides the password, and
// a viewer's book refuses Add, Edit and Delete at once, and an entry typed when the server goes
// away is kept in a card at a SIGTERM.
#include "app/book_chooser.h"
#include "app/data_control.h"
#include "app/field_binding.h"
#include "app/main_window.h"
#include "base/failure.h"
#include "records/book_name.h"
#include "records/postgres/pg_recordset.h"
#include "tests/app/read_only_refusals.h"
#include "tests/support/pg_server.h"
#include "tests/support/scripted_message_box.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

EntryValues named(const char *first)
{
    EntryValues values;
    values[0] = QString::fromUtf8(first);
    return values;
}

class ServerBookWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.makeBook({named("Ann"), named("Bob")});
        form.setProgramEnder([] {});
    }
    void openThroughTheChooser(const QString &uri)
    {
        BookChooser chooser(form, messages, [] { return QStringList{QStringLiteral("/")}; });
        chooser.showModeless();
        chooser.pathBox->setFocus();
        QTest::keyClicks(chooser.pathBox, uri);
        QTest::mouseClick(chooser.okButton, Qt::LeftButton);
    }

    TestDatabase db;
    ScriptedMessageBox messages;
    MainWindow form{messages};
};

TEST_F(ServerBookWindow, AUriInTheChooserOpensTheBookAtItsFirstEntry)
{
    openThroughTheChooser(db.uri());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(form.binding()->text(0), "Ann");
    QTest::mouseClick(form.navigator->button(DataControl::Step::Next), Qt::LeftButton);
    EXPECT_EQ(form.binding()->text(0), "Bob");
}

TEST_F(ServerBookWindow, AnotherUsersNewEntryShowsAtTheEndWithoutReopening)
{
    openThroughTheChooser(db.uri());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto other = PgRecordset::open(db.uri());
    other->addNew();
    other->setPendingText(0, QStringLiteral("Dee"));
    other->storePending();
    // The window's event loop takes the notice in; then Last reaches the new entry.
    const bool arrived = QTest::qWaitFor(
        [this] {
            QTest::mouseClick(form.navigator->button(DataControl::Step::Last), Qt::LeftButton);
            return form.binding()->text(0) == QLatin1String("Dee");
        },
        5000);
    EXPECT_TRUE(arrived) << form.binding()->text(0).toStdString();
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(ServerBookWindow, AnEmptyBookShowsAnotherUsersNewEntriesAtTheNextMove)
{
    db.exec(QStringLiteral(R"(DELETE FROM "Addresses")"));
    openThroughTheChooser(db.uri());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const DataControl::Step steps[] = {DataControl::Step::Next, DataControl::Step::Previous, DataControl::Step::First,
                                       DataControl::Step::Last};
    for (DataControl::Step step : steps)
        QTest::mouseClick(form.navigator->button(step), Qt::LeftButton);
    EXPECT_EQ(form.binding()->text(0), QString());
    db.exec(QStringLiteral(R"(INSERT INTO "Addresses" ("FirstName") VALUES ('Dee'), ('Eve'))"));
    // The step itself looks for the notice: the event loop does not run here, so nothing else
    // takes it in first. Once it has reached the window's connection, the next step shows the
    // new entries.
    bool arrived = false;
    for (int tries = 0; tries < 100 && !arrived; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QTest::mouseClick(form.navigator->button(DataControl::Step::Next), Qt::LeftButton);
        arrived = form.binding()->text(0) == QLatin1String("Dee");
    }
    EXPECT_TRUE(arrived) << form.binding()->text(0).toStdString();
    QTest::mouseClick(form.navigator->button(DataControl::Step::Last), Qt::LeftButton);
    EXPECT_EQ(form.binding()->text(0), QStringLiteral("Eve"));
    EXPECT_TRUE(messages.shown.isEmpty()) << (messages.shown.isEmpty() ? "" : messages.shown[0].prompt.toStdString());
}

TEST_F(ServerBookWindow, AnotherUsersChangeToTheShownEntryShowsWithoutAnyClick)
{
    openThroughTheChooser(db.uri());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    db.exec(QStringLiteral(R"(UPDATE "Addresses" SET "FirstName" = 'Anna' WHERE "FirstName" = 'Ann')"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return form.binding()->text(0) == QLatin1String("Anna"); }, 5000));
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(ServerBookWindow, AServerThatCannotBeReachedLeavesNoBookAndHidesThePassword)
{
    openThroughTheChooser(QStringLiteral("postgresql://ann:hunter2@127.0.0.1:1/book?connect_timeout=2"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(messages.shown.size(), 1);
    const QString prompt = messages.shown[0].prompt;
    EXPECT_TRUE(prompt.contains(QLatin1String("postgresql://ann:*****@127.0.0.1:1/book"))) << prompt.toStdString();
    EXPECT_FALSE(prompt.contains(QLatin1String("hunter2"))) << prompt.toStdString();
    EXPECT_FALSE(form.navigator->isOpen());
}

TEST_F(ServerBookWindow, AViewersBookRefusesAddEditAndDeleteAtOnceAndBrowses)
{
    const QString viewer = db.createRole(QStringLiteral("viewer"));
    db.exec(QStringLiteral(R"(GRANT SELECT ON "Addresses", "Addresses Query" TO %1)").arg(viewer));
    const QString uri = db.uri(viewer);
    openThroughTheChooser(uri);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(messages.shown.isEmpty());
    const auto cases = readOnlyRefusals(
        form, shownBookName(uri),
        QStringLiteral("as the role %1 may not insert, update and delete entries of its table \"Addresses\"")
            .arg(quoted(viewer)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        messages.shown.clear();
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].prompt, c.says);
        EXPECT_FALSE(form.entryBoxes[0]->isEnabled());
        EXPECT_FALSE(form.doneButton->isEnabled());
    }
    QTest::mouseClick(form.navigator->button(DataControl::Step::Next), Qt::LeftButton);
    EXPECT_EQ(form.binding()->text(0), "Bob");
    EXPECT_EQ(db.rows().size(), 2u);
}

TEST_F(ServerBookWindow, ASigtermWithTheServerGoneKeepsTheTypedEntryInACard)
{
    const QString clerk = db.createRole(QStringLiteral("clerk"));
    db.exec(QStringLiteral(R"(GRANT SELECT, INSERT, UPDATE, DELETE ON "Addresses" TO %1;
        GRANT SELECT ON "Addresses Query" TO %1)")
                .arg(clerk));
    QTemporaryDir folder;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), folder.filePath(QStringLiteral("state")));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(folder.path());
    child.start(QStringLiteral(ADDRESSBOOK_ENDING_CHILD), {QStringLiteral("typed"), db.uri(clerk)});
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += child.readAllStandardOutput();
            return said.contains("ready\n") || child.state() == QProcess::NotRunning;
        },
        20000));
    ASSERT_TRUE(said.contains("ready\n")) << said.toStdString();

    // Gone for this client: its connection ends, and it may not come back.
    db.exec(QStringLiteral("ALTER ROLE %1 NOLOGIN").arg(clerk));
    db.dropConnections();
    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    said += child.readAllStandardOutput();
    EXPECT_FALSE(said.contains("modal:")) << said.toStdString();
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());

    const QDir cards(folder.filePath(QStringLiteral("state/addressbook")));
    const QStringList names = cards.entryList({QStringLiteral("*.vcf")}, QDir::Files);
    ASSERT_EQ(names.size(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(cards.filePath(names[0]))) << errors.toStdString();
    QFile card(cards.filePath(names[0]));
    ASSERT_TRUE(card.open(QIODevice::ReadOnly));
    const QByteArray text = card.readAll();
    EXPECT_TRUE(text.contains("FN:Ann\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("ADR:;;;Oslo;;;\r\n")) << text.toStdString();
    EXPECT_EQ(db.rows().size(), 2u);
}

// An ending nobody asked for waits for a stopped server no longer than a second of its own, not
// the connection's deadline (a minute here): then the store is given up, its connection dropped,
// the typed entry kept in a card, and the program ends. The store given up is never carried out
// later, when the server runs again.
TEST_F(ServerBookWindow, ASigtermWhileTheServerIsStoppedGivesUpTheStoreAtOnceAndKeepsTheEntry)
{
    QTemporaryDir folder;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), folder.filePath(QStringLiteral("state")));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(folder.path());
    child.start(QStringLiteral(ADDRESSBOOK_ENDING_CHILD),
                {QStringLiteral("typed"), db.uri(QString(), QStringLiteral("connect_timeout=60"))});
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += child.readAllStandardOutput();
            return said.contains("ready\n") || child.state() == QProcess::NotRunning;
        },
        20000));
    ASSERT_TRUE(said.contains("ready\n")) << said.toStdString();
    const std::vector<int> backends = db.programBackends();
    ASSERT_FALSE(backends.empty());
    for (int backend : backends)
        ::kill(backend, SIGSTOP);
    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    // Far less than the connection's minute: a child still waiting for the server fails here.
    const bool ended = child.waitForFinished(20000);
    for (int backend : backends)
        ::kill(backend, SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("did not answer for 1 second"))) << errors.toStdString();

    const QDir cards(folder.filePath(QStringLiteral("state/addressbook")));
    const QStringList names = cards.entryList({QStringLiteral("*.vcf")}, QDir::Files);
    ASSERT_EQ(names.size(), 1) << errors.toStdString();
    QFile card(cards.filePath(names[0]));
    ASSERT_TRUE(card.open(QIODevice::ReadOnly));
    EXPECT_TRUE(card.readAll().contains("FN:Ann\r\n"));

    // Once the server runs again, the backends that served the child end, and nothing was stored.
    EXPECT_TRUE(QTest::qWaitFor([this] { return db.programBackends().empty(); }, 10000));
    EXPECT_EQ(db.rows().size(), 2u);
}

} // namespace
