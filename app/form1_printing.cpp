// The File menu's Print Font, Print Entry and Print All Entries, and the two ends of the print
// font settings' life: read from "Database.ini" while the window loads, written on the way out.
#include "app/form1.h"

#include "base/failure.h"
#include "printing/print_commands.h"
#include "printing/qt_printer.h"
#include "settings/settings_file.h"

#include <QAction>

void Form1::connectPrinting()
{
    printer_ = QtPrinter::systemPrinter();
    dlgFont.setOwner(this);
    connect(mnuSetup, &QAction::triggered, this, [this] { run([this] { mnuSetup_Click(); }); });
    connect(mnuPrint, &QAction::triggered, this, [this] { run([this] { mnuPrint_Click(); }); });
    connect(mnuPrintall, &QAction::triggered, this, [this] { run([this] { mnuPrintall_Click(); }); });
}

void Form1::mnuSetup_Click()
{
    runPrintFont(dlgFont, *printer_);
}

void Form1::mnuPrint_Click()
{
    runPrintEntry(messages(), dlgFont, *printer_, [this](std::size_t i) { return binding()->text(i); });
}

void Form1::mnuPrintall_Click()
{
    runPrintAllEntries(messages(), dlgFont, *printer_, datAddressBook->recordsetForCommand());
}

void Form1::readSettings()
{
    const SettingsRead read = readSettingsFile();
    if (read.values.name)
        dlgFont.FontName = *read.values.name;
    if (read.values.italic)
        dlgFont.FontItalic = *read.values.italic;
    if (read.values.size)
        dlgFont.FontSize = *read.values.size;
    if (read.problem)
        throw Failure(*read.problem);
}

void Form1::writeSettings()
{
    if (const std::optional<QString> problem =
            writeSettingsFile(PrintFont{dlgFont.FontName, dlgFont.FontItalic, dlgFont.FontSize}))
        throw Failure(*problem);
}
