/*
 * Turns the build setting into a start-up window, opens it and hands it to the caller.
 */
#include "app/startup.h"

#include "app/form1.h"
#include "app/frm_open.h"
#include "app/frm_splash.h"

#ifndef ADDRESSBOOK_STARTUP
#error "ADDRESSBOOK_STARTUP names the start-up window: splash or chooser"
#endif

namespace {

// Worked out by the compiler, so a misspelt name stops the build, and the dereference in
// builtStartupWindow() never meets an empty value.
constexpr std::optional<StartupWindow> kBuiltStartupWindow = startupWindowNamed(ADDRESSBOOK_STARTUP);
static_assert(kBuiltStartupWindow.has_value(), "ADDRESSBOOK_STARTUP must be splash or chooser");

} // namespace

StartupWindow builtStartupWindow()
{
    return *kBuiltStartupWindow;
}

std::unique_ptr<QWidget> openStartupWindow(StartupWindow which, Form1 &form1, MessageBox &messages,
                                           std::chrono::milliseconds splashInterval)
{
    if (which == StartupWindow::Chooser) {
        auto chooser = std::make_unique<FrmOpen>(form1, messages);
        chooser->showModeless();
        return chooser;
    }
    // The lambda holds `form1` by reference and runs when the timer fires, so `form1` must outlive
    // the returned window.
    auto splash = std::make_unique<FrmSplash>([&form1] { form1.showModeless(); }, splashInterval);
    splash->showCentred();
    return splash;
}
