#include "app/startup.h"

#include "app/book_chooser.h"
#include "app/main_window.h"
#include "app/splash_window.h"

#ifndef ADDRESSBOOK_STARTUP
#error "ADDRESSBOOK_STARTUP names the start-up window: splash or chooser"
#endif

namespace {

constexpr std::optional<StartupWindow> kBuiltStartupWindow = startupWindowNamed(ADDRESSBOOK_STARTUP);
static_assert(kBuiltStartupWindow.has_value(), "ADDRESSBOOK_STARTUP must be splash or chooser");

} // namespace

StartupWindow builtStartupWindow()
{
    return *kBuiltStartupWindow;
}

std::unique_ptr<QWidget> openStartupWindow(StartupWindow which, MainWindow &mainWindow, MessageBox &messages,
                                           std::chrono::milliseconds splashInterval)
{
    if (which == StartupWindow::Chooser) {
        auto chooser = std::make_unique<BookChooser>(mainWindow, messages);
        chooser->showModeless();
        return chooser;
    }
    auto splash = std::make_unique<SplashWindow>([&mainWindow] { mainWindow.showModeless(); }, splashInterval);
    splash->showCentred();
    return splash;
}
