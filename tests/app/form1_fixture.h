// The real main window over a real address book in a temporary folder, shown and active, with
// a scripted message box, for tests that drive its controls with QTest.
#pragma once

#include "book_fixture.h"
#include "form1.h"
#include "qt_printers.h"
#include "scripted_message_box.h"
#include "temp_dir.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class ShownForm1 : public ::testing::Test {
protected:
    // Opens the window on a book holding `rows`; `prepare` may change the file first.
    void open(const std::vector<Row> &rows, const std::function<void(const QString &)> &prepare = {})
    {
        file = dir.path(QStringLiteral("Addresses.mdb"));
        makeBook(file, rows);
        if (prepare)
            prepare(file);
        form = std::make_unique<Form1>(messages);
        form->setProgramEnder([] {});
        form->datAddressBook->setDatabaseName(file);
        form->showModeless();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        settle();
    }

    // Lets queued work run (the boxes refresh after a move).
    static void settle() { QCoreApplication::processEvents(); }

    void click(QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // What the five entry boxes show, as the user sees them.
    QStringList shown() const
    {
        QStringList texts;
        for (QLineEdit *box : form->Text1)
            texts << box->text();
        return texts;
    }

    // -1 when the five boxes and Done are all enabled, 0 when all disabled, 1 when mixed.
    int editingSurface() const
    {
        int enabled = form->Command4->isEnabled() ? 1 : 0;
        for (QLineEdit *box : form->Text1)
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

    TempDir dir;
    QString file;
    ScriptedMessageBox messages;
    std::unique_ptr<Form1> form;
};
