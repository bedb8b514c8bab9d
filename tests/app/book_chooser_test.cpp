// The file chooser as a user meets it, in a folder tree made for each test: the three lists
// following the handlers, OK and Cancel leading to the main window, and the ways it can fail.
#include "app/book_chooser.h"
#include "app/dir_list_box.h"
#include "app/drive_list_box.h"
#include "app/file_list_box.h"
#include "app/main_window.h"
#include "tests/support/as_nobody.h"
#include "tests/support/book_fixture.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The tree, below a folder that the test's volumes treat as a mounted volume:
//   home/     the working directory: Apple.txt banana.mdb zeta.txt .hidden, letters/ .cache/
//   books/    friends.mdb (two entries) junk.mdb readme.txt, old/ .git/
//   other/    a second volume: other.txt
//   gone      a volume that is listed but not there
class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousDir_ = QDir::currentPath();
        root_ = QFileInfo(dir_.path(QString())).canonicalFilePath();
        for (const char *folder : {"home/letters", "home/.cache", "books/old", "books/.git", "other"})
            ASSERT_TRUE(QDir(root_).mkpath(QLatin1String(folder)));
        for (const char *file :
             {"top.txt", "home/Apple.txt", "home/zeta.txt", "home/.hidden", "books/readme.txt", "other/other.txt"})
            dir_.write(QLatin1String(file), "text\n");
        dir_.write(QStringLiteral("books/junk.mdb"), kJunk);
        makeBook(at("home/banana.mdb"), {row("Banana")});
        makeBook(at("books/friends.mdb"), {row("Grace", "Hopper", "1 Navy Yard", "Arlington", "VA"), row("Ada")});
        ASSERT_TRUE(QDir::setCurrent(at("home")));

        form_ = std::make_unique<MainWindow>(messages_);
        form_->setProgramEnder([this] { ++programEnds_; });
        chooser_ = std::make_unique<BookChooser>(*form_, messages_, [this] {
            return QStringList{QStringLiteral("/"), root_, at("other"), at("gone")};
        });
        chooser_->setProgramEnder([this] { ++chooserEnds_; });
        chooser_->showModeless();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser_.get()));
    }
    void TearDown() override
    {
        chooser_.reset();
        form_.reset();
        QDir::setCurrent(previousDir_);
    }

    QString at(const char *relative) const { return root_ + QLatin1Char('/') + QLatin1String(relative); }

    QTreeWidgetItem *folderItem(const QString &path) const
    {
        QTreeWidgetItem *item = chooser_->folderList->itemFor(path);
        EXPECT_NE(item, nullptr) << path.toStdString();
        return item;
    }
    void clickFolder(const QString &path)
    {
        DirListBox *list = chooser_->folderList;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(folderItem(path)).center());
    }
    void openFolder(const QString &path)
    {
        // As the mouse does it: a click, then the second press that makes it a double click.
        DirListBox *list = chooser_->folderList;
        const QPoint where = list->visualItemRect(folderItem(path)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);
    }
    void clickFile(const QString &name)
    {
        FileListBox *list = chooser_->fileList;
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    }
    void pickDrive(const QString &drive)
    {
        const int index = chooser_->driveList->findText(drive);
        ASSERT_GE(index, 0) << drive.toStdString();
        chooser_->driveList->setCurrentIndex(index);
    }
    void typePath(const QString &text)
    {
        chooser_->pathBox->setFocus();
        chooser_->pathBox->selectAll();
        QTest::keyClick(chooser_->pathBox, Qt::Key_Delete);
        QTest::keyClicks(chooser_->pathBox, text);
    }

    // What the three lists and the box show now.
    struct Shown {
        QString drive, folder;
        QStringList files;
        QString text;
        bool operator==(const Shown &) const = default;
        friend std::ostream &operator<<(std::ostream &out, const Shown &s)
        {
            return out << s.drive.toStdString() << " | " << s.folder.toStdString() << " | "
                       << s.files.join(',').toStdString() << " | " << s.text.toStdString();
        }
    };
    Shown shown() const
    {
        EXPECT_EQ(chooser_->fileList->path(), chooser_->folderList->path()); // the lists agree
        return {chooser_->driveList->drive(), chooser_->folderList->path(), chooser_->fileList->names(),
                chooser_->pathBox->text()};
    }

    QStringList shownEntry() const
    {
        QStringList texts;
        for (std::size_t i = 0; i < kFieldCount; ++i)
            texts << form_->binding()->text(i);
        return texts;
    }

    static inline const QByteArray kJunk = "not an address book, just notes\n";
    TempDir dir_;
    QString root_;
    QString previousDir_;
    ScriptedMessageBox messages_;
    std::unique_ptr<MainWindow> form_;
    std::unique_ptr<BookChooser> chooser_;
    int programEnds_ = 0;
    int chooserEnds_ = 0;
};

struct Placement {
    QWidget *control;
    int left, top, width, height;
};

TEST_F(ChooserTest, ControlsSitWhereTheLayoutPutsThemInTheirTabOrder)
{
    EXPECT_EQ(chooser_->windowTitle(), "Form2");
    EXPECT_EQ(chooser_->size(), QSize(6525 / 15, 5955 / 15)); // inside the frame, below the title
    EXPECT_NE(chooser_->minimumSize(), chooser_->maximumSize());
    for (Qt::WindowType hint : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint,
                                Qt::WindowSystemMenuHint})
        EXPECT_TRUE(chooser_->windowFlags().testFlag(hint)) << hint;

    const Placement table[] = {
        {chooser_->driveList, 360, 360, 1455, 315},  {chooser_->folderList, 360, 720, 2775, 3465},
        {chooser_->fileList, 3360, 720, 2775, 3600}, {chooser_->pathBox, 120, 4560, 6135, 375},
        {chooser_->okButton, 1920, 5280, 1575, 495}, {chooser_->cancelButton, 3960, 5280, 1815, 495},
    };
    for (const Placement &p : table) {
        SCOPED_TRACE(p.control->objectName().toStdString());
        EXPECT_EQ(p.control->geometry(), QRect(p.left / 15, p.top / 15, p.width / 15, p.height / 15));
        EXPECT_TRUE(chooser_->rect().contains(p.control->geometry()));
    }
    EXPECT_EQ(chooser_->okButton->text(), "OK");
    EXPECT_EQ(chooser_->cancelButton->text(), "Cancel");

    ASSERT_TRUE(QTest::qWaitForWindowActive(chooser_.get()));
    ASSERT_EQ(QApplication::focusWidget(), chooser_->driveList);
    const QWidget *order[] = {chooser_->folderList, chooser_->fileList,     chooser_->pathBox,
                              chooser_->okButton,   chooser_->cancelButton, chooser_->driveList};
    for (const QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), next) << QApplication::focusWidget()->objectName().toStdString();
    }
}

TEST_F(ChooserTest, StartsAtTheWorkingDirectoryWithHiddenEntriesLeftOut)
{
    EXPECT_EQ(shown(), (Shown{root_, at("home"), {"Apple.txt", "banana.mdb", "zeta.txt"}, ""}));
    // The root comes first; the others follow by path.
    QStringList drives;
    for (int i = 0; i < chooser_->driveList->count(); ++i)
        drives << chooser_->driveList->itemText(i);
    EXPECT_EQ(drives, QStringList({"/", root_, at("gone"), at("other")}));

    // The folder list shows the chain from the root down to the open folder, then its
    // sub-folders; the open folder is highlighted.
    QTreeWidgetItem *home = folderItem(at("home"));
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(chooser_->folderList->currentItem(), home);
    ASSERT_EQ(home->childCount(), 1);
    EXPECT_EQ(home->child(0)->text(0), "letters");
    QStringList chain;
    for (QTreeWidgetItem *item = home; item; item = item->parent())
        chain.prepend(item->text(0));
    EXPECT_EQ(chain.first(), "/");
    EXPECT_EQ(chain.join('/').mid(1), root_ + "/home");
    EXPECT_TRUE(chooser_->folderList->visualItemRect(home->child(0)).isValid()); // shown, not folded away
    EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST_F(ChooserTest, TheListsAndTheBoxFollowClicksAndDoubleClicks)
{
    const QStringList homeFiles = {"Apple.txt", "banana.mdb", "zeta.txt"};

    ASSERT_NO_FATAL_FAILURE(clickFile("banana.mdb"));
    EXPECT_EQ(shown(), (Shown{root_, at("home"), homeFiles, at("home/banana.mdb")}));

    // A single click only highlights: the open folder stays, and the box shows its path again.
    clickFolder(at("home/letters"));
    EXPECT_EQ(shown(), (Shown{root_, at("home"), homeFiles, at("home")}));
    EXPECT_EQ(chooser_->folderList->currentItem(), folderItem(at("home/letters")));
    EXPECT_EQ(chooser_->fileList->fileName(), "banana.mdb"); // the file list is unchanged

    // A double click opens a folder up the chain, then one of its sub-folders.
    openFolder(root_);
    EXPECT_EQ(shown(), (Shown{root_, root_, {"top.txt"}, root_}));
    EXPECT_EQ(folderItem(root_)->childCount(), 3); // books, home, other
    openFolder(at("books"));
    EXPECT_EQ(shown(), (Shown{root_, at("books"), {"friends.mdb", "junk.mdb", "readme.txt"}, at("books")}));

    // A picked file's full path: its folder, one "/" and its name; opening a folder replaces it.
    ASSERT_NO_FATAL_FAILURE(clickFile("friends.mdb"));
    EXPECT_EQ(chooser_->pathBox->text(), at("books/friends.mdb"));
    openFolder(at("books/old"));
    EXPECT_EQ(shown(), (Shown{root_, at("books/old"), {}, at("books/old")}));
    EXPECT_EQ(chooser_->fileList->fileName(), "");

    // The keys do what the mouse does: moving the highlight is a click, Enter opens.
    chooser_->folderList->setFocus();
    QTest::keyClick(chooser_->folderList, Qt::Key_Up);
    EXPECT_EQ(shown(), (Shown{root_, at("books/old"), {}, at("books/old")}));
    QTest::keyClick(chooser_->folderList, Qt::Key_Return);
    EXPECT_EQ(chooser_->folderList->path(), at("books"));
    // Tabbing into the file list puts the focus on its first file without picking it; the space
    // bar picks that file where the focus is, as a click does.
    ASSERT_TRUE(QTest::qWaitForWindowActive(chooser_.get()));
    QTest::keyClick(chooser_->folderList, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), chooser_->fileList);
    EXPECT_EQ(chooser_->pathBox->text(), at("books"));
    QTest::keyClick(chooser_->fileList, Qt::Key_Space);
    EXPECT_EQ(chooser_->fileList->fileName(), "friends.mdb");
    EXPECT_EQ(chooser_->pathBox->text(), at("books/friends.mdb"));
    EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST_F(ChooserTest, ChangingTheDriveUpdatesAllThree)
{
    ASSERT_NO_FATAL_FAILURE(clickFile("banana.mdb"));
    ASSERT_NO_FATAL_FAILURE(pickDrive(at("other")));
    // The working directory is not on that volume: it opens at its top folder.
    EXPECT_EQ(shown(), (Shown{at("other"), at("other"), {"other.txt"}, at("other")}));
    EXPECT_EQ(folderItem(at("other"))->childCount(), 0);

    // Back on the working directory's volume, the list opens the working directory again.
    ASSERT_NO_FATAL_FAILURE(pickDrive(root_));
    EXPECT_EQ(shown(), (Shown{root_, at("home"), {"Apple.txt", "banana.mdb", "zeta.txt"}, at("home")}));
    EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST_F(ChooserTest, AVolumeThatCannotBeReadIsReportedAndTheListsStayUsable)
{
    openFolder(root_);
    openFolder(at("books"));
    const Shown before = shown();
    ASSERT_NO_FATAL_FAILURE(pickDrive(at("gone")));
    ASSERT_EQ(messages_.shown.size(), 1);
    EXPECT_TRUE(messages_.shown[0].prompt.contains(at("gone"))) << messages_.shown[0].prompt.toStdString();
    EXPECT_EQ(messages_.shown[0].title, "Address Book");
    // The drive list goes back to the volume of the folder still open.
    EXPECT_EQ(shown(), before);

    openFolder(at("books/old"));
    EXPECT_EQ(chooser_->folderList->path(), at("books/old"));
    ASSERT_NO_FATAL_FAILURE(pickDrive(at("other")));
    EXPECT_EQ(chooser_->folderList->path(), at("other"));
    EXPECT_EQ(messages_.shown.size(), 1);
}

TEST_F(ChooserTest, AFolderThatCannotBeReadIsReportedAndTheListsStayUsable)
{
    if (rerunAsNobodyWhenRoot())
        return;
    const struct {
        const char *name;
        std::function<void(const QString &)> spoil;
    } cases[] = {
        {"robustness: removed after it was listed", [](const QString &f) { QDir(f).removeRecursively(); }},
        {"robustness: no permission to read",
         [](const QString &f) { QFile::setPermissions(f, QFileDevice::WriteOwner); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        openFolder(root_);
        openFolder(at("home"));
        ASSERT_NO_FATAL_FAILURE(clickFile("zeta.txt"));
        const qsizetype messagesBefore = messages_.shown.size();

        c.spoil(at("home/letters"));
        openFolder(at("home/letters"));
        ASSERT_EQ(messages_.shown.size(), messagesBefore + 1);
        EXPECT_TRUE(messages_.shown.last().prompt.contains(at("home/letters")))
            << messages_.shown.last().prompt.toStdString();
        // The first click of the double click showed the open folder's path; nothing else changed.
        EXPECT_EQ(shown(), (Shown{root_, at("home"), {"Apple.txt", "banana.mdb", "zeta.txt"}, at("home")}));
        EXPECT_EQ(chooser_->fileList->fileName(), "zeta.txt");

        openFolder(root_);
        EXPECT_EQ(chooser_->folderList->path(), root_);
        EXPECT_EQ(messages_.shown.size(), messagesBefore + 1);
        QFile::setPermissions(at("home/letters"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(root_).mkpath(QStringLiteral("home/letters"));
    }
}

TEST_F(ChooserTest, OkWithAPickedBookShowsItsEntriesInTheMainWindow)
{
    openFolder(root_);
    openFolder(at("books"));
    ASSERT_NO_FATAL_FAILURE(clickFile("friends.mdb"));
    QTest::mouseClick(chooser_->okButton, Qt::LeftButton);

    EXPECT_FALSE(chooser_->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    EXPECT_EQ(form_->navigator->databaseName(), at("books/friends.mdb"));
    EXPECT_EQ(shownEntry(), QStringList({"Grace", "Hopper", "1 Navy Yard", "Arlington", "VA"}));
    QTest::mouseClick(form_->navigator->button(DataControl::Step::Next), Qt::LeftButton);
    EXPECT_EQ(form_->binding()->text(0), "Ada");
    EXPECT_TRUE(messages_.shown.isEmpty());
    EXPECT_FALSE(QFile::exists(at("home/Addresses.mdb"))); // the default book was never opened
}

TEST_F(ChooserTest, OkWithATypedRelativePathOpensItFromTheWorkingDirectory)
{
    typePath(QStringLiteral("../books/friends.mdb"));
    QTest::mouseClick(chooser_->okButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    EXPECT_EQ(form_->navigator->databaseName(), "../books/friends.mdb"); // passed on unchanged
    EXPECT_EQ(form_->binding()->text(0), "Grace");
    EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST_F(ChooserTest, OkWithSomethingThatIsNoBookIsRefusedAndTheMainWindowStillOpens)
{
    const struct {
        const char *name;
        QString text;
        QString named; // what the message names
    } cases[] = {
        {"robustness: empty text", QString(), QStringLiteral("empty")},
        {"robustness: a folder", at("books"), at("books")},
        {"robustness: a file that is no book", at("books/junk.mdb"), at("books/junk.mdb")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages_.shown.clear();
        MainWindow form(messages_);
        form.setProgramEnder([] {});
        BookChooser chooser(form, messages_, [this] { return QStringList{QStringLiteral("/"), root_}; });
        chooser.showModeless();
        chooser.pathBox->setText(c.text);
        QTest::mouseClick(chooser.okButton, Qt::LeftButton);

        ASSERT_EQ(messages_.shown.size(), 1);
        EXPECT_TRUE(messages_.shown[0].prompt.contains(c.named)) << messages_.shown[0].prompt.toStdString();
        EXPECT_EQ(messages_.shown[0].title, "Address Book");
        EXPECT_FALSE(chooser.isVisible());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.navigator->databaseName(), c.text);
        EXPECT_FALSE(form.navigator->isOpen());

        // The main window goes on with no book, and nothing was made or changed on disk.
        QTest::mouseClick(form.navigator->button(DataControl::Step::Next), Qt::LeftButton);
        EXPECT_EQ(messages_.shown.size(), 2);
        EXPECT_EQ(TempDir::read(at("books/junk.mdb")), kJunk);
        EXPECT_TRUE(QFileInfo(at("books")).isDir());
        EXPECT_FALSE(QFile::exists(at("home/Addresses.mdb")));
    }
}

TEST_F(ChooserTest, CancelKeepsTheDefaultBook)
{
    makeBook(at("home/Addresses.mdb"), {row("Home")});
    ASSERT_NO_FATAL_FAILURE(clickFile("banana.mdb"));
    QTest::mouseClick(chooser_->cancelButton, Qt::LeftButton);

    EXPECT_FALSE(chooser_->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    EXPECT_EQ(form_->navigator->databaseName(), "Addresses.mdb");
    EXPECT_EQ(form_->binding()->text(0), "Home");
    EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST_F(ChooserTest, ClosingTheWindowEndsTheProgramWithoutLoadingTheMainWindow)
{
    const QStringList before = QDir(at("home")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(chooser_->close());
    EXPECT_EQ(chooserEnds_, 1);
    EXPECT_FALSE(form_->isLoaded());
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(programEnds_, 0); // the main window's way out, which writes the settings, did not run
    // No book was made and no settings were written.
    EXPECT_EQ(QDir(at("home")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_TRUE(messages_.shown.isEmpty());
}

} // namespace
