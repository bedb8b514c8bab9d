// The program's command line, read before any window system is touched, so that --help,
// --version and a wrong option are answered where no display is. Beside Qt's own options
// (-platform, -style, -session and the rest, left for QApplication) it takes one optional
// argument, the book to open: a path or a postgresql:// URI. With none the book is
// "Addresses.mdb" in the working directory. The desktop entry adds its own path last (%k), which
// tells a start by the desktop's launcher.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct ProgramArguments {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    std::optional<QString> book;
    bool fromLauncher = false;
};

// `arguments` is the whole command line, the program's name first, Qt's options included.
ProgramArguments readProgramArguments(const QStringList &arguments);

// What --help prints on stdout and a wrong command line on stderr.
QString usageText();
// What --version prints: the name and the version.
QString versionText();
