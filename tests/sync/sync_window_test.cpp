// The real main window open on the book while addressbook-tool syncs it: someone browsing
// meanwhile meets no message, and the window shows what the sync stored as another copy's
// changes: an entry changed on the server at the next move, the entries that came down at the
// end of the book, without opening it again.
#include "app/data_control.h"
#include "tests/app/main_window_fixture.h"
#include "tests/sync/sync_fixture.h"

#include <QAbstractButton>

namespace {

class SyncWindowTest : public MainWindowTest, public ::testing::WithParamInterface<DavServerKind> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        f.book = book();
        ASSERT_NO_FATAL_FAILURE(f.startServer());
        ASSERT_NO_FATAL_FAILURE(f.writeNetrc(QLatin1String(DavServer::kPassword)));
    }
    void TearDown() override
    {
        f.checkNoPasswordShown();
        MainWindowTest::TearDown();
    }

    void step(DataControl::Step where)
    {
        QTest::mouseClick(form_->navigator->button(where), Qt::LeftButton);
        settle();
    }

    // Runs a sync while the window is used: a step back and forth every few milliseconds until
    // the sync ends. Expects it to succeed.
    void syncWhileBrowsing()
    {
        const std::unique_ptr<QProcess> sync = f.startSync();
        ASSERT_TRUE(sync->waitForStarted());
        bool forth = true;
        // The window's events may take the process's end, so its state is asked, not a wait.
        for (int i = 0; i < 6000 && sync->state() != QProcess::NotRunning; ++i) {
            sync->waitForFinished(10);
            step(forth ? DataControl::Step::Next : DataControl::Step::Previous);
            forth = !forth;
        }
        if (sync->state() != QProcess::NotRunning)
            sync->waitForFinished(60000);
        ASSERT_EQ(sync->state(), QProcess::NotRunning);
        const QString err = QString::fromUtf8(sync->readAllStandardError());
        EXPECT_FALSE(err.contains(QLatin1String(DavServer::kPassword))) << err.toStdString();
        ASSERT_EQ(sync->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(sync->exitCode(), 0) << err.toStdString();
        // Past the millisecond in which the record source takes what it read as current.
        QTest::qWait(5);
    }

    // The first names met walking the window from its first entry to its last, with the
    // entry shown first.
    QStringList walkedNames()
    {
        step(DataControl::Step::First);
        QStringList names{shownEntry(*form_).front()};
        for (int i = 0; i < 100; ++i) {
            step(DataControl::Step::Next);
            if (shownEntry(*form_).front() == names.back())
                break;
            names << shownEntry(*form_).front();
        }
        return names;
    }

    SyncFixture f{GetParam()};
};

TEST_P(SyncWindowTest, AWindowOpenOnTheBookShowsWhatTheSyncAddedAndChanged)
{
    QStringList cameDown;
    for (int i = 0; i < 30; ++i) {
        const QString uid = QStringLiteral("sia-%1").arg(i);
        cameDown << QStringLiteral("Sia%1").arg(i);
        ASSERT_EQ(f.putCard(uid + ".vcf", phoneCard(uid, cameDown.back(), "Phone")), 201);
    }
    ASSERT_NO_FATAL_FAILURE(open({row("Quin", "Open", "", "Oslo", ""), row("Rut", "Open")}));

    ASSERT_NO_FATAL_FAILURE(syncWhileBrowsing());
    QStringList walked = walkedNames();
    ASSERT_EQ(walked.size(), 32) << walked.join(u' ').toStdString();
    EXPECT_EQ(walked.mid(0, 2), (QStringList{"Quin", "Rut"}));
    QStringList added = walked.mid(2);
    added.sort();
    cameDown.sort();
    EXPECT_EQ(added, cameDown);

    // The server moves Quin and gains one card; the window stays on Quin meanwhile.
    const int put = f.changeCard("N:Open;Quin", ";Oslo;", ";Bergen;");
    ASSERT_TRUE(put == 201 || put == 204) << put;
    ASSERT_EQ(f.putCard("tor.vcf", phoneCard("tor-1", "Tor", "Late")), 201);
    step(DataControl::Step::First);
    ASSERT_EQ(shownEntry(*form_).at(3), QStringLiteral("Oslo"));

    const SyncRun second = f.sync();
    ASSERT_EQ(second.status, 0) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains("0 up, 2 down")) << second.err.toStdString();
    QTest::qWait(5);
    step(DataControl::Step::Next);
    step(DataControl::Step::Previous);
    EXPECT_EQ(shownEntry(*form_), (QStringList{"Quin", "Open", "", "Bergen", ""}));
    step(DataControl::Step::Last);
    EXPECT_EQ(shownEntry(*form_).mid(0, 2), (QStringList{"Tor", "Late"}));
    EXPECT_EQ(walkedNames().size(), 33);
    EXPECT_TRUE(messages_.shown.isEmpty()) << messages_.shown.front().prompt.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, SyncWindowTest, ::testing::Values(DavServerKind::Radicale, DavServerKind::Xandikos),
                         [](const auto &test) { return std::string(nameOf(test.param)); });

} // namespace
