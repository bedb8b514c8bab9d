/*
 * Hands the three font fields to a stored dialog function and overwrites them only when it returns
 * a choice.
 */
#include "printing/dlg_font.h"

#include "printing/font_dialog.h"

DlgFont::DlgFont()
    : runner_(&FontDialog::choose)
{
}

void DlgFont::ShowFont()
{
    const std::optional<PrintFont> chosen = runner_(PrintFont{FontName, FontItalic, FontSize}, owner_);
    if (!chosen)
        return;
    FontName = chosen->name;
    FontItalic = chosen->italic;
    FontSize = chosen->size;
}
