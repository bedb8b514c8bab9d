// The program works in its current working directory, where it finds "Database.ini" and, unless
// its one optional argument names another book, "Addresses.mdb"; started by the desktop's
// launcher it works in a folder of the user's own instead. Which window opens first is a build
// setting.
#include "app/application_style.h"
#include "app/form1.h"
#include "app/launcher_start.h"
#include "app/program_arguments.h"
#include "app/qt_message_box.h"
#include "app/signal_ending.h"
#include "app/startup.h"
#include "app/user_folders.h"
#include "records/book_name.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Read before anything of Qt runs, so that --help and a wrong option need no display.
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given.append(QString::fromLocal8Bit(argv[i]));
    ProgramArguments arguments = readProgramArguments(given);
    switch (arguments.action) {
    case ProgramArguments::Action::Help:
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
        return 0;
    case ProgramArguments::Action::Version:
        std::fputs(versionText().toLocal8Bit().constData(), stdout);
        return 0;
    case ProgramArguments::Action::Usage:
        std::fputs(usageText().toLocal8Bit().constData(), stderr);
        return 2;
    case ProgramArguments::Action::Run:
        break;
    }
    blankPasswordsInArguments(argc, argv);
    if (arguments.fromLauncher)
        arguments.book = workInLauncherFolder(arguments.book);

    QApplication app(argc, argv);
    applyApplicationStyle(app);
    // The exit path is the one way out; hiding the start-up window must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QtMessageBox messages;
    Form1 form1(messages);
    messages.setParent(&form1);
    form1.setRecoveryFolder(recoveryFolder());
    const SignalEnding endingSignals([&form1] { form1.requestExit(); });
    if (arguments.book)
        form1.datAddressBook->setDatabaseName(*arguments.book);

    const std::unique_ptr<QWidget> startup = openStartupWindow(builtStartupWindow(), form1, messages);
    return QApplication::exec();
}
