/*
 * Moves the process into the launcher's folder while keeping the book's name usable from there.
 */
#include "app/launcher_start.h"

#include "app/user_folders.h"
#include "records/book_name.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

std::optional<QString> workInLauncherFolder(const std::optional<QString> &book)
{
    std::optional<QString> named = book;
    // This must precede setCurrent: "b.mdb" given in /home/u becomes "/home/u/b.mdb". Server names
    // are no file paths and pass unchanged.
    if (named && !isServerBookName(*named))
        named = QFileInfo(*named).absoluteFilePath();
    const QString folder = launcherWorkingFolder();
    if (!QDir().mkpath(folder) || !QDir::setCurrent(folder))
        std::fprintf(stderr, "addressbook: cannot work in \"%s\"; working in the current folder\n",
                     QFile::encodeName(folder).constData());
    return named;
}
