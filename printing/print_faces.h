// The faces a print font can name. The settings keep a family's name, the italic flag and the
// size, nothing more; so of each family only the face the printer prints for the name alone and
// the one it prints for the name with italic can be chosen and come back after a restart. A
// family the printer would print in another family (an alias such as "Serif") has neither.
#pragma once

#include "printing/print_font.h"

#include <QFont>
#include <QString>

#include <vector>

// The font the printer prints `font` in.
QFont printerFont(const PrintFont &font);

struct PrintFace {
    QString style; // as the font configuration names the face: "Book", "Condensed Italic"
    bool italic = false;
};

// The upright face of `family` and, when it has a real one, its italic (or oblique) face, in
// that order: what the printer prints for the family's name. Empty when it prints another family.
std::vector<PrintFace> printFacesOf(const QString &family);
