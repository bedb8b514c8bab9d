// Started by the desktop's launcher, whose working folder is whatever it happens to be, the
// program works in one fixed folder of the user's own, so the book is always found again.
#pragma once

#include <QString>

#include <optional>

// Makes the launcher's working folder when missing and works in it. A book named by a relative
// path is returned as an absolute one, so it still names the same file. When the folder cannot
// be made the program stays where it is, and says so on stderr.
std::optional<QString> workInLauncherFolder(const std::optional<QString> &book);
