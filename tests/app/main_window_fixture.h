// The real main window over a real address book, for tests that drive its controls with QTest.
// Each test runs in a folder of its own, as the program runs in its working directory, and
// every message box goes to a scripted one that records it.
#pragma once

#include "app/main_window.h"
#include "tests/support/book_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousDir_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path(QString())));
    }
    void TearDown() override
    {
        form_.reset();
        QDir::setCurrent(previousDir_);
    }

    QString book() const { return dir_.path(QStringLiteral("Addresses.mdb")); }

    // A shown main window over the book in the working directory, ending into a counter.
    std::unique_ptr<MainWindow> showForm()
    {
        auto shown = std::make_unique<MainWindow>(messages_);
        shown->setProgramEnder([this] { ++programEnds_; });
        shown->showModeless();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
        return shown;
    }

    // Makes the book from `rows` (`prepare` may change the file first) and shows `form_` over it,
    // active, so that keys and the focus reach its controls.
    void open(const std::vector<Row> &rows, const std::function<void(const QString &)> &prepare = {})
    {
        makeBook(book(), rows);
        if (prepare)
            prepare(book());
        form_ = showForm();
        QApplication::setActiveWindow(form_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        settle();
    }

    // What the bound boxes show, brought up to date with the cursor first.
    static QStringList shownEntry(MainWindow &window)
    {
        QStringList texts;
        for (std::size_t i = 0; i < kFieldCount; ++i)
            texts << window.binding()->text(i);
        return texts;
    }

    // Lets queued work run (the boxes refresh after a move).
    static void settle() { QCoreApplication::processEvents(); }

    static void click(QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // What the five entry boxes of `form_` hold on screen, without asking the binding.
    QStringList shown() const
    {
        QStringList texts;
        for (QLineEdit *box : form_->entryBoxes)
            texts << box->text();
        return texts;
    }

    // -1 when the five boxes and Done are all enabled, 0 when all disabled, 1 when mixed.
    int editingSurface() const
    {
        int enabled = form_->doneButton->isEnabled() ? 1 : 0;
        for (QLineEdit *box : form_->entryBoxes)
            enabled += box->isEnabled() ? 1 : 0;
        return enabled == 6 ? -1 : enabled == 0 ? 0 : 1;
    }

    // Types over what the box holds, key by key; letters beyond ASCII too.
    static void typeInto(QWidget *box, const QString &text)
    {
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Delete);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        settle();
    }

    TempDir dir_;
    QString previousDir_;
    ScriptedMessageBox messages_;
    int programEnds_ = 0;
    std::unique_ptr<MainWindow> form_; // the window open() shows
};
