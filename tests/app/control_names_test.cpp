// Every control of every window is found by the object name its design gives it: exactly one
// object of the window carries the name, it is the member the table says, and it shows the
// caption the design gives. A control named outside the table is caught too.
#include "app/book_chooser.h"
#include "app/control_names.h"
#include "app/data_control.h"
#include "app/main_window.h"
#include "app/splash_window.h"
#include "tests/support/scripted_message_box.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <span>
#include <string>

namespace {

// The text a control shows as its caption, by its kind.
QString captionOf(const QObject *control)
{
    if (const auto *menu = qobject_cast<const QMenu *>(control))
        return menu->title();
    if (const auto *action = qobject_cast<const QAction *>(control))
        return action->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (const auto *frame = qobject_cast<const QGroupBox *>(control))
        return frame->title();
    if (const auto *list = qobject_cast<const QComboBox *>(control))
        return list->currentText();
    if (const auto *navigator = qobject_cast<const DataControl *>(control))
        return navigator->caption();
    if (const auto *widget = qobject_cast<const QWidget *>(control); widget && widget->isWindow())
        return widget->windowTitle();
    ADD_FAILURE() << "no caption known for " << control->metaObject()->className();
    return {};
}

template <class Window>
void expectEveryControlFoundByName(Window &window, std::span<const ControlName<Window>> table)
{
    std::set<std::string> named;
    for (const ControlName<Window> &row : table) {
        SCOPED_TRACE(row.objectName);
        const QString name = QString::fromUtf8(row.objectName);
        QList<QObject *> found = window.template findChildren<QObject *>(name);
        if (window.objectName() == name)
            found.prepend(&window);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.front(), row.control(window));
        if (row.caption) {
            EXPECT_EQ(captionOf(found.front()), QString::fromUtf8(row.caption));
        }
        EXPECT_TRUE(named.insert(row.objectName).second) << "named twice in the table";
    }
    // Named parts of a control ("datAddressBook.first"), layouts and the toolkit's own objects
    // are no controls.
    for (const QObject *child : window.template findChildren<QObject *>()) {
        const QString name = child->objectName();
        if (name.isEmpty() || name.contains(u'.') || name.startsWith(QLatin1String("qt_"))
            || qobject_cast<const QLayout *>(child))
            continue;
        EXPECT_EQ(named.count(name.toStdString()), 1U) << name.toStdString() << " is named outside the table";
    }
}

class ControlNamesTest : public ::testing::Test {
protected:
    ScriptedMessageBox messages_;
};

TEST_F(ControlNamesTest, TheMainWindowsControlsAreFoundByTheirNamesWithTheirCaptions)
{
    MainWindow window(messages_);
    expectEveryControlFoundByName(window, mainWindowControlNames());
}

TEST_F(ControlNamesTest, TheChoosersControlsAreFoundByTheirNamesWithTheirCaptions)
{
    MainWindow mainWindow(messages_);
    BookChooser chooser(mainWindow, messages_);
    expectEveryControlFoundByName(chooser, bookChooserControlNames());
}

TEST_F(ControlNamesTest, TheSplashWindowsControlsAreFoundByTheirNamesWithTheirCaptions)
{
    SplashWindow splash([] {}, std::chrono::hours(1));
    expectEveryControlFoundByName(splash, splashWindowControlNames());
}

} // namespace
