// The start of the program: one start-up window opens and leads to the main window. Which
// one is a build setting, like a project's start-up object.
#pragma once

#include "app/frm_splash.h"
#include "base/message_box.h"

#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

class Form1;

enum class StartupWindow { Splash, Chooser };

// The build setting's names: "splash" and "chooser".
constexpr std::optional<StartupWindow> startupWindowNamed(std::string_view name)
{
    if (name == "splash")
        return StartupWindow::Splash;
    if (name == "chooser")
        return StartupWindow::Chooser;
    return std::nullopt;
}

// The start-up window this program was built with.
StartupWindow builtStartupWindow();

// Opens and shows the start-up window, which leads to `form1` and then stays hidden; the
// caller keeps it until the program ends. The splash window stays for `splashInterval`.
std::unique_ptr<QWidget> openStartupWindow(StartupWindow which, Form1 &form1, MessageBox &messages,
                                           std::chrono::milliseconds splashInterval = kSplashInterval);
