// The File menu's Print Font, Print Entry and Print All Entries, and the two ends of the print
// font settings' life: read from "Database.ini" while the window loads, written on the way out.
#include "app/main_window.h"

#include "base/failure.h"
#include "printing/print_commands.h"
#include "printing/qt_printer.h"
#include "settings/settings_file.h"

#include <QAction>

void MainWindow::connectPrinting()
{
    printer_ = QtPrinter::systemPrinter();
    fontChooser.setOwner(this);
    connect(printFontAction, &QAction::triggered, this, [this] { run([this] { onPrintFontTriggered(); }); });
    connect(printEntryAction, &QAction::triggered, this, [this] { run([this] { onPrintEntryTriggered(); }); });
    connect(printAllAction, &QAction::triggered, this, [this] { run([this] { onPrintAllTriggered(); }); });
}

void MainWindow::onPrintFontTriggered()
{
    runPrintFont(fontChooser, *printer_);
}

void MainWindow::onPrintEntryTriggered()
{
    runPrintEntry(messages(), fontChooser, *printer_, [this](std::size_t i) { return binding()->text(i); });
}

void MainWindow::onPrintAllTriggered()
{
    runPrintAllEntries(messages(), fontChooser, *printer_, navigator->recordsetForCommand());
}

void MainWindow::readSettings()
{
    const SettingsRead read = readSettingsFile();
    if (read.values.name)
        fontChooser.fontName = *read.values.name;
    if (read.values.italic)
        fontChooser.fontItalic = *read.values.italic;
    if (read.values.size)
        fontChooser.fontSize = *read.values.size;
    if (read.problem)
        throw Failure(*read.problem);
}

void MainWindow::writeSettings()
{
    if (const std::optional<QString> problem =
            writeSettingsFile(PrintFont{fontChooser.fontName, fontChooser.fontItalic, fontChooser.fontSize}))
        throw Failure(*problem);
}
