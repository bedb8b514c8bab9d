// The main window's font dialog control: it holds the print font settings between uses and
// shows the font dialog. showDialog opens at the current settings; OK puts the chosen face, italic
// flag and size into them, Cancel leaves them as they were. Nothing else of a chosen style (a
// bold weight, say) is kept.
#pragma once

#include "printing/print_font.h"

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

class PrintFontChooser {
public:
    // Shows the dialog modally from `start`; returns the confirmed choice, or nothing on Cancel.
    using DialogRunner = std::function<std::optional<PrintFont>(const PrintFont &start, QWidget *owner)>;

    PrintFontChooser();

    // The print font settings, with their design values.
    QString fontName;
    bool fontItalic = false;
    float fontSize = 8.0f;
    // What the next dialog lists; every face the system has is offered whatever it holds.
    std::int32_t fontListFlags = 0;

    void showDialog();

    // The window the dialog is centred on and modal to.
    void setOwner(QWidget *owner) { owner_ = owner; }
    void setDialogRunner(DialogRunner runner) { runner_ = std::move(runner); }

private:
    QWidget *owner_ = nullptr;
    DialogRunner runner_;
};
