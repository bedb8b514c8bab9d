// The real message box, as the user meets it: the prompt in plain text, the buttons asked for
// with the first one the default, no icon, and the title asked for (the application's title
// or an empty one given, the application's title, never the program's name); the answer is the
// button pressed.
#include "app/main_window.h"
#include "app/qt_message_box.h"
#include "base/failure.h"
#include "tests/support/book_fixture.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct BoxCase {
    const char *name;
    MessageBox::Buttons buttons;
    std::optional<QString> title;
    const char *shownTitle;
    QList<QMessageBox::StandardButton> shownButtons; // in order, the first the default
    QMessageBox::StandardButton pressed;
    MessageBox::Answer answer;
};

TEST(QtMessageBoxTest, ShowsThePromptTheButtonsAndTheTitleAskedForAndAnswersWithThePressedButton)
{
    const BoxCase cases[] = {
        {"OK, no title given",
         MessageBox::Buttons::Ok,
         std::nullopt,
         "Address Book",
         {QMessageBox::Ok},
         QMessageBox::Ok,
         MessageBox::Answer::Ok},
        {"OK, an empty title",
         MessageBox::Buttons::Ok,
         QString(),
         "Address Book",
         {QMessageBox::Ok},
         QMessageBox::Ok,
         MessageBox::Answer::Ok},
        {"Yes pressed",
         MessageBox::Buttons::YesNo,
         QStringLiteral("See Results?"),
         "See Results?",
         {QMessageBox::Yes, QMessageBox::No},
         QMessageBox::Yes,
         MessageBox::Answer::Yes},
        {"No pressed",
         MessageBox::Buttons::YesNo,
         QStringLiteral("Results"),
         "Results",
         {QMessageBox::Yes, QMessageBox::No},
         QMessageBox::No,
         MessageBox::Answer::No},
    };
    for (const BoxCase &c : cases) {
        SCOPED_TRACE(c.name);
        bool opened = false;
        whenModalOpens<QMessageBox>([&c, &opened](QMessageBox &box) {
            opened = true;
            EXPECT_EQ(box.text(), QStringLiteral("<b>Not bold</b>\nsecond line"));
            EXPECT_EQ(box.textFormat(), Qt::PlainText);
            EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
            EXPECT_TRUE(box.iconPixmap().isNull());
            EXPECT_EQ(box.windowTitle(), QString::fromUtf8(c.shownTitle));
            QList<QMessageBox::StandardButton> shown;
            for (QAbstractButton *b : box.buttons())
                shown << box.standardButton(b);
            EXPECT_EQ(shown.size(), c.shownButtons.size());
            for (QMessageBox::StandardButton b : c.shownButtons)
                EXPECT_TRUE(shown.contains(b)) << b;
            EXPECT_EQ(box.defaultButton(), box.button(c.shownButtons.first()));
            ASSERT_NE(box.button(c.pressed), nullptr);
            box.button(c.pressed)->click();
        });
        QtMessageBox messages;
        const MessageBox::Answer answer =
            messages.show(QStringLiteral("<b>Not bold</b>\nsecond line"), c.buttons, c.title);
        EXPECT_TRUE(opened);
        EXPECT_EQ(answer, c.answer);
    }
}

// The title bar of a window without a title shows the program's name ("addressbook"); every box
// of the window that asks for no title, or for an empty one, shows the application's title.
TEST(QtMessageBoxTest, EveryBoxOfTheWindowWithoutATitleOfItsOwnShowsTheApplicationsTitle)
{
    const QString programName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("addressbook")); // as the program names itself
    TempDir dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path(QString())));
    makeBook(dir.path(QStringLiteral("Addresses.mdb")), {row("Ann", "", "", "Paris"), row("Dee", "", "", "Paris")});

    QStringList titles; // of every box, in order, with its first line
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&titles] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        titles << box->windowTitle() + QStringLiteral(": ") + box->text().left(16);
        // The results question is answered Yes, every offer No, an OK box OK.
        QAbstractButton *answer = box->button(QMessageBox::Ok);
        if (!answer)
            answer = box->text().startsWith(QLatin1String("There are")) ? box->button(QMessageBox::Yes)
                                                                        : box->button(QMessageBox::No);
        answer->click();
    });
    answering.start(10);
    {
        QtMessageBox messages;
        MainWindow form(messages);
        messages.setParent(&form);
        form.setProgramEnder([] {});
        form.showModeless();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        const auto search = [&form](const char *criterion, const char *keyword) {
            form.criterionList->setEditText(QString::fromUtf8(criterion));
            form.keywordBox->setText(QString::fromUtf8(keyword));
            form.searchButton->setEnabled(true);
            QTest::mouseClick(form.searchButton, Qt::LeftButton);
        };
        search("City", "Paris");   // the results question, two offers, and the no-more message
        search("City", "Nowhere"); // no results, Yes, and the not-found message
        form.run([] { throw Failure(QStringLiteral("Something failed.")); }); // the failure path
    }
    QDir::setCurrent(previous);
    QCoreApplication::setApplicationName(programName);
    EXPECT_EQ(titles,
              QStringList({"See Results?: There are 2 Resu", "Results: Account:  Ann . ", "Results: Account:  Dee . ",
                           "Address Book: Sorry there are ", "See Results?: There are 0 Resu",
                           "Address Book: Sorry, Nowhere c", "Address Book: Something failed"}))
        << titles.join(u'\n').toStdString();
}

} // namespace
