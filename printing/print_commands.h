// The File menu's print font and print commands, as steps over the font dialog control, the
// printer, the message box and the record source, so they run without the main window.
#pragma once

#include "base/message_box.h"
#include "printing/print_font_chooser.h"
#include "printing/printer.h"
#include "records/recordset.h"

#include <QString>

#include <cstddef>
#include <functional>

// Print Font: shows the font dialog and applies the settings to the printer, confirmed or not.
void runPrintFont(PrintFontChooser &fontChooser, Printer &printer);

// What entryBoxes(i) shows at the moment of printing.
using BoxText = std::function<QString(std::size_t field)>;

// Print Entry: after a Yes, the five box texts as one document. The record source is not used.
void runPrintEntry(MessageBox &messages, const PrintFontChooser &fontChooser, Printer &printer, const BoxText &boxText);

// Print All Entries: after a Yes, every entry from the first on as one document, five values and
// an empty line each; the cursor is left past the last entry.
void runPrintAllEntries(MessageBox &messages, const PrintFontChooser &fontChooser, Printer &printer,
                        Recordset &records);
