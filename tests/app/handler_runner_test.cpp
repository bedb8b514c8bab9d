// Controls that run a throwing step on the user's request take the window's failure path when
// they are made, so a step that fails is shown in a message and never escapes the event loop.
#include "app/data_control.h"
#include "app/dir_list_box.h"
#include "app/run_handler.h"
#include "app/volumes.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The fixture gives each control a runner that passes its handler to runHandler along with the
// scripted message box, so a failure can be read back from messages_.shown. Each test makes a
// control with that runner, drives it with a simulated click or key, and checks the recorded
// prompt.
class HandlerRunnerTest : public ::testing::Test {
protected:
    HandlerRunner runner()
    {
        // The lambda captures this, so a control must not outlive the fixture; the tests keep
        // theirs as locals.
        return [this](const std::function<void()> &handler) { runHandler(messages_, handler); };
    }

    ScriptedMessageBox messages_;
};

TEST_F(HandlerRunnerTest, AnArrowOfANavigatorWithNoBookSaysSoThroughTheFailurePath)
{
    DataControl navigator(runner());
    navigator.resize(160, 23);
    navigator.show();
    for (DataControl::Step step : {DataControl::Step::First, DataControl::Step::Next}) {
        // Counting afresh for each step proves one message per click: the first takes the count
        // from 0 to 1, the second from 1 to 2.
        const qsizetype before = messages_.shown.size();
        QTest::mouseClick(navigator.button(step), Qt::LeftButton);
        ASSERT_EQ(messages_.shown.size(), before + 1);
        EXPECT_EQ(messages_.shown.last().prompt,
                  QStringLiteral("No address book is open. The address book has not been opened yet."));
        EXPECT_EQ(messages_.shown.last().title, QStringLiteral("Address Book"));
    }
}

TEST_F(HandlerRunnerTest, AFolderListOpeningAFolderThatIsGoneSaysSoThroughTheFailurePath)
{
    TempDir dir;
    // Canonical, so that symbolic links in the temporary path cannot make root differ from the
    // path compared at the end.
    const QString root = QFileInfo(dir.path(QString())).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("letters")));
    const Volumes volumes([root] { return QStringList{QStringLiteral("/"), root}; });
    DirListBox folders(volumes, runner());
    folders.setPath(root);
    folders.show();
    QTreeWidgetItem *letters = folders.itemFor(root + QStringLiteral("/letters"));
    ASSERT_NE(letters, nullptr);

    // Removed only once the list holds an item for it, so Return opens an item whose folder is
    // gone.
    ASSERT_TRUE(QDir(root + QStringLiteral("/letters")).removeRecursively());
    folders.setCurrentItem(letters);
    QTest::keyClick(&folders, Qt::Key_Return);

    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_TRUE(messages_.shown[0].prompt.contains(root + QStringLiteral("/letters")))
        << messages_.shown[0].prompt.toStdString();
    // The failed opening leaves the list on the folder it had.
    EXPECT_EQ(folders.path(), root);
}

} // namespace
