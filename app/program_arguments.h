// The program's command line, read before any window system is touched, so that --help,
// --version and a wrong option are answered where no display is. Beside Qt's own options
// (-platform, -style, -session and the rest, left for QApplication) it takes one optional
// argument, the book to open: a path or a postgresql:// URI. With none the book is
// "Addresses.mdb" in the working directory. The desktop entry starts it with --desktop, which
// every launcher passes as it is written, so the start from the menu is told apart whatever
// launched it.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct ProgramArguments {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    std::optional<QString> book;
    bool fromLauncher = false; // --desktop
    QString refusal;           // with Usage: the line that says what was refused, before the usage
};

// `arguments` is the whole command line, the program's name first, Qt's options included.
ProgramArguments readProgramArguments(const QStringList &arguments);

// What --help prints on stdout and a wrong command line on stderr.
QString usageText();
// What --version prints: the name and the version.
QString versionText();
