/*
 * Ties object names to the controls of three windows through constant tables, one for each window.
 * A row pairs a name with a small function that fetches the control from a window handed to it, so
 * one table serves whichever instance of that window is being built. nameControls picks the table
 * by the window's type and nameFrom walks it, setting the names. The same tables are handed out
 * read-only as spans, for code that looks up a member or its caption by name. The fetch functions
 * read the window's members, so nameControls has to run after the controls are created.
 */
#include "app/control_names.h"

#include "app/book_chooser.h"
#include "app/dir_list_box.h"
#include "app/drive_list_box.h"
#include "app/file_list_box.h"
#include "app/main_window.h"
#include "app/splash_window.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

using Main = ControlName<MainWindow>;
using Chooser = ControlName<BookChooser>;
using Splash = ControlName<SplashWindow>;

// The lambdas capture nothing, so they convert to the plain function pointer in ControlName, and
// the spelled-out QObject * return type gives widgets, menus and actions one common signature. A
// bracketed index is simply part of the string and matches the array index beside it: "Text1(3)"
// fetches entryBoxes[3], the box next to the "City" caption held by entryCaptions[3]. The & in a
// caption marks its shortcut letter and belongs to the text.
const Main kMainWindow[] = {
    {"Form1", [](MainWindow &w) -> QObject * { return &w; }, "Address Book Database"},
    {"Line1", [](MainWindow &w) -> QObject * { return w.menuLine; }, nullptr},
    {"Frame1", [](MainWindow &w) -> QObject * { return w.searchFrame; }, "Search The Database"},
    {"lblKeyword", [](MainWindow &w) -> QObject * { return w.keywordCaption; }, "Keyword to be found:"},
    {"txtSearch", [](MainWindow &w) -> QObject * { return w.keywordBox; }, nullptr},
    {"lblSearch", [](MainWindow &w) -> QObject * { return w.criterionCaption; }, "Search Criteria:"},
    {"Combo1", [](MainWindow &w) -> QObject * { return w.criterionList; }, "Please Select a Criteria"},
    {"cmdSearch", [](MainWindow &w) -> QObject * { return w.searchButton; }, "&Search"},
    {"datAddressBook", [](MainWindow &w) -> QObject * { return w.navigator; }, "Address Book"},
    {"Label1(0)", [](MainWindow &w) -> QObject * { return w.entryCaptions[0]; }, "First Name"},
    {"Label1(1)", [](MainWindow &w) -> QObject * { return w.entryCaptions[1]; }, "Last Name"},
    {"Label1(2)", [](MainWindow &w) -> QObject * { return w.entryCaptions[2]; }, "Address"},
    {"Label1(3)", [](MainWindow &w) -> QObject * { return w.entryCaptions[3]; }, "City"},
    {"Label1(4)", [](MainWindow &w) -> QObject * { return w.entryCaptions[4]; }, "State / Zip"},
    {"Text1(0)", [](MainWindow &w) -> QObject * { return w.entryBoxes[0]; }, nullptr},
    {"Text1(1)", [](MainWindow &w) -> QObject * { return w.entryBoxes[1]; }, nullptr},
    {"Text1(2)", [](MainWindow &w) -> QObject * { return w.entryBoxes[2]; }, nullptr},
    {"Text1(3)", [](MainWindow &w) -> QObject * { return w.entryBoxes[3]; }, nullptr},
    {"Text1(4)", [](MainWindow &w) -> QObject * { return w.entryBoxes[4]; }, nullptr},
    {"Command4", [](MainWindow &w) -> QObject * { return w.doneButton; }, "&Done"},
    {"Label2", [](MainWindow &w) -> QObject * { return w.statusCaption; }, "Status:"},
    {"Picture1", [](MainWindow &w) -> QObject * { return w.statusPanel; }, nullptr},
    {"Command2", [](MainWindow &w) -> QObject * { return w.addButton; }, "&Add"},
    {"Command3", [](MainWindow &w) -> QObject * { return w.deleteButton; }, "&Delete"},
    {"cmdEdit", [](MainWindow &w) -> QObject * { return w.editButton; }, "Ed&it"},
    {"mnuFile", [](MainWindow &w) -> QObject * { return w.fileMenu; }, "&File"},
    {"mnuSetup", [](MainWindow &w) -> QObject * { return w.printFontAction; }, "Print &Font"},
    {"mnuPrintall", [](MainWindow &w) -> QObject * { return w.printAllAction; }, "Print &All Entries"},
    {"mnuPrint", [](MainWindow &w) -> QObject * { return w.printEntryAction; }, "&Print Entry"},
    {"mnuExit", [](MainWindow &w) -> QObject * { return w.exitAction; }, "&Exit"},
};

// Names are unique only within one window's table: "Text1" here is the path box, while "Text1(0)"
// in the main window is an entry box.
const Chooser kBookChooser[] = {
    {"frmOpen", [](BookChooser &w) -> QObject * { return &w; }, "Form2"},
    {"Drive1", [](BookChooser &w) -> QObject * { return w.driveList; }, nullptr},
    {"Dir1", [](BookChooser &w) -> QObject * { return w.folderList; }, nullptr},
    {"File1", [](BookChooser &w) -> QObject * { return w.fileList; }, nullptr},
    {"Text1", [](BookChooser &w) -> QObject * { return w.pathBox; }, nullptr},
    {"cmdOK", [](BookChooser &w) -> QObject * { return w.okButton; }, "OK"},
    {"cmdCancel", [](BookChooser &w) -> QObject * { return w.cancelButton; }, "Cancel"},
};

// The notice names count from 1 while the array counts from 0, so "notice3" fetches notices[2].
// "Label2" also names the main window's status caption, so a lookup has to start from the right
// window. The timer is no widget, which is one reason the rows return QObject *.
const Splash kSplashWindow[] = {
    {"frmSplash", [](SplashWindow &w) -> QObject * { return &w; }, ""},
    {"Image1", [](SplashWindow &w) -> QObject * { return w.picture; }, nullptr},
    {"Label2", [](SplashWindow &w) -> QObject * { return w.titleLabel; }, "Please Wait....Loading Database"},
    {"notice1", [](SplashWindow &w) -> QObject * { return w.notices[0]; }, "Address Book, version 1.0"},
    {"notice2", [](SplashWindow &w) -> QObject * { return w.notices[1]; }, "\u00a9 2026 Address Book team"},
    {"notice3", [](SplashWindow &w) -> QObject * { return w.notices[2]; }, "Your addresses, kept safe."},
    {"Timer1", [](SplashWindow &w) -> QObject * { return w.showMainTimer; }, nullptr},
};

template <class Window>
void nameFrom(std::span<const ControlName<Window>> table, Window &window)
{
    // The fetched pointer is used without a test, so a member named in the table must already hold
    // its control. Only the object name is set here; the caption column is not applied, so editing
    // a caption in a table leaves the window's own text unchanged.
    for (const ControlName<Window> &row : table)
        row.control(window)->setObjectName(QLatin1String(row.objectName));
}

} // namespace

std::span<const ControlName<MainWindow>> mainWindowControlNames()
{
    // The span takes its length from the array, so a new row needs no count changed, and it stays
    // valid for the whole run because the array is static.
    return kMainWindow;
}

std::span<const ControlName<BookChooser>> bookChooserControlNames()
{
    return kBookChooser;
}

std::span<const ControlName<SplashWindow>> splashWindowControlNames()
{
    return kSplashWindow;
}

void nameControls(MainWindow &window)
{
    nameFrom(mainWindowControlNames(), window);
}

// The chooser's constructor calls this once its controls exist and before it opens the working
// directory.
void nameControls(BookChooser &window)
{
    nameFrom(bookChooserControlNames(), window);
}

void nameControls(SplashWindow &window)
{
    nameFrom(splashWindowControlNames(), window);
}
