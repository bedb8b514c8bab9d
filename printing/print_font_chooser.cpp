/*
 * Runs the dialog through a replaceable function, FontDialog::choose at first, and copies its
 * answer into the settings if there is one.
 */
#include "printing/print_font_chooser.h"

#include "printing/font_dialog.h"

PrintFontChooser::PrintFontChooser()
    : runner_(&FontDialog::choose)
{
}

void PrintFontChooser::showDialog()
{
    const std::optional<PrintFont> chosen = runner_(PrintFont{fontName, fontItalic, fontSize}, owner_);
    if (!chosen)
        return;
    fontName = chosen->name;
    fontItalic = chosen->italic;
    fontSize = chosen->size;
}
