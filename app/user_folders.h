// The per-user folders of the XDG base directories the program uses beside its working
// directory: where it works when the desktop's launcher starts it without a file, and where an
// entry that could not be stored at an unasked ending is kept.
#pragma once

#include <QString>

// $XDG_DATA_HOME/addressbook (~/.local/share/addressbook when unset).
QString launcherWorkingFolder();
// $XDG_STATE_HOME/addressbook (~/.local/state/addressbook when unset).
QString recoveryFolder();
