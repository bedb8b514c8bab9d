// The controls' object names. Every control of a window carries as its objectName the name the
// window's design gives it, written exactly so (an index in brackets for a control of a row),
// because tools outside the code find controls by these names: a screen reader's scripts, tests. This
// table is the one place that says which member holds which named control, and the windows take
// their controls' names from it.
#pragma once

#include <span>

class BookChooser;
class MainWindow;
class QObject;
class SplashWindow;

template <class Window>
struct ControlName {
    // The object name, exactly as the design writes it.
    const char *objectName;
    // The member that holds the control (the window itself for the window's own name).
    QObject *(*control)(Window &window);
    // What the control shows as its caption once the window is made (the window's title, a
    // button's, label's, menu's or frame's text); null for a control that shows none.
    const char *caption;
};

std::span<const ControlName<MainWindow>> mainWindowControlNames();
std::span<const ControlName<BookChooser>> bookChooserControlNames();
std::span<const ControlName<SplashWindow>> splashWindowControlNames();

// Gives the window and every control in its table the object name from the table.
void nameControls(MainWindow &window);
void nameControls(BookChooser &window);
void nameControls(SplashWindow &window);
