// The help texts of the four buttons that explain themselves in the status panel while the
// mouse moves over them. Each replaces whatever the panel showed.
#pragma once

#include "base/status_lines.h"

#include <QStringList>

enum class HelpButton { Edit, Search, Add, Delete };

// The button's lines, in the order they are printed.
const QStringList &helpLines(HelpButton button);
// Clears the panel and prints the button's lines from its top left.
void showHelpText(StatusLines &panel, HelpButton button);
