// The window over a server book whose server stops answering: Done shows the busy cursor while
// it waits, then says the server did not answer, keeping the typed text in the box; once the
// server runs again, Done stores it.
#include "app/form1.h"
#include "records/long_wait.h"
#include "tests/support/pg_server.h"
#include "tests/support/scripted_message_box.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

// Stands between the record core and the window's own watcher, noting the cursor the window
// shows while a wait goes on.
class CursorDuringWaits : public LongWaitWatcher {
public:
    CursorDuringWaits()
        : window_(setLongWaitWatcher(this))
    {
    }
    ~CursorDuringWaits() override { setLongWaitWatcher(window_); }
    CursorDuringWaits(const CursorDuringWaits &) = delete;
    CursorDuringWaits &operator=(const CursorDuringWaits &) = delete;
    void longWaitBegins() override
    {
        if (window_)
            window_->longWaitBegins();
        const QCursor *cursor = QGuiApplication::overrideCursor();
        shownWhileWaiting = cursor ? std::optional(cursor->shape()) : std::nullopt;
    }
    void longWaitEnds() override
    {
        if (window_)
            window_->longWaitEnds();
    }
    std::optional<Qt::CursorShape> shownWhileWaiting;

private:
    LongWaitWatcher *window_;
};

void click(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

TEST(ServerDeadlineWindow, DoneOnAStoppedServerShowsTheBusyCursorThenSaysSoAndKeepsTheText)
{
    TestDatabase db;
    EntryValues ann;
    ann[0] = QStringLiteral("Ann");
    db.makeBook({ann});
    ScriptedMessageBox messages;
    Form1 form(messages);
    form.setProgramEnder([] {});
    CursorDuringWaits cursor;
    form.datAddressBook->setDatabaseName(db.uri(QString(), QStringLiteral("connect_timeout=1")));
    form.showModeless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(messages.shown.isEmpty()) << messages.shown[0].prompt.toStdString();
    EXPECT_FALSE(cursor.shownWhileWaiting); // quick calls show no busy cursor

    click(form.cmdEdit);
    form.Text1[0]->setFocus();
    QTest::keyClicks(form.Text1[0], QStringLiteral("e"));
    ASSERT_EQ(form.Text1[0]->text(), QStringLiteral("Anne"));
    const std::vector<int> backends = db.programBackends();
    ASSERT_EQ(backends.size(), 1u);
    ::kill(backends[0], SIGSTOP);
    click(form.Command4);
    ::kill(backends[0], SIGCONT);

    ASSERT_EQ(messages.shown.size(), 1);
    const QString prompt = messages.shown[0].prompt;
    EXPECT_TRUE(prompt.contains(QStringLiteral("the server did not answer for 1 second"))) << prompt.toStdString();
    EXPECT_EQ(cursor.shownWhileWaiting, std::optional(Qt::WaitCursor));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form.Text1[0]->text(), QStringLiteral("Anne"));

    click(form.Command4);
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(db.rows()[0][0], QStringLiteral("Anne"));
}

} // namespace
