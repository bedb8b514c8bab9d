// The real message box, as the user meets it: the prompt in plain text, the buttons asked for
// with the first one the default, no icon, and the title asked for (the application's title
// when none is given, an empty one kept empty); the answer is the button pressed.
#include "app/qt_message_box.h"
#include "tests/support/modal_dialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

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
         "",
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

} // namespace
