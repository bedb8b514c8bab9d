// The program works in its current working directory, where it finds "Database.ini" and, unless
// its one optional argument names another book, "Addresses.mdb"; started by the desktop's
// launcher it works in a folder of the user's own instead. Which window opens first is a build
// setting.
#include "app/application_style.h"
#include "app/launcher_start.h"
#include "app/main_window.h"
#include "app/program_arguments.h"
#include "app/qt_message_box.h"
#include "app/signal_ending.h"
#include "app/startup.h"
#include "app/user_folders.h"
#include "records/book_name.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// What Qt says while its window system starts, held until it has started: when it finds no
// display it ends the program with abort() and a page about reinstalling it, which is not the
// trouble. Then one line says what is missing, and the program ends with status 1.
QStringList heldQtMessages;

QString displayVariable(const char *name)
{
    const QByteArray value = qgetenv(name);
    if (value.isEmpty())
        return QStringLiteral("%1 is not set").arg(QLatin1String(name));
    return QStringLiteral("%1 \"%2\" could not be reached").arg(QLatin1String(name), QString::fromLocal8Bit(value));
}

void holdUntilStarted(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtFatalMsg) {
        heldQtMessages.append(message);
        return;
    }
    const QString line = QStringLiteral("addressbook: no display was found (%1, %2).\n")
                             .arg(displayVariable("DISPLAY"), displayVariable("WAYLAND_DISPLAY"));
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::_Exit(1);
}

} // namespace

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
        std::fputs(arguments.refusal.toLocal8Bit().constData(), stderr);
        std::fputs(usageText().toLocal8Bit().constData(), stderr);
        return 2;
    case ProgramArguments::Action::Run:
        break;
    }
    blankPasswordsInArguments(argc, argv);
    if (arguments.fromLauncher)
        arguments.book = workInLauncherFolder(arguments.book);

    const QtMessageHandler qtMessages = qInstallMessageHandler(holdUntilStarted);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtMessages);
    for (const QString &message : std::as_const(heldQtMessages))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    applyApplicationStyle(app);
    // The exit path is the one way out; hiding the start-up window must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QtMessageBox messages;
    MainWindow mainWindow(messages);
    messages.setParent(&mainWindow);
    mainWindow.setRecoveryFolder(recoveryFolder());
    const SignalEnding endingSignals([&mainWindow] { mainWindow.requestExit(); });
    if (arguments.book)
        mainWindow.navigator->setDatabaseName(*arguments.book);

    const std::unique_ptr<QWidget> startup = openStartupWindow(builtStartupWindow(), mainWindow, messages);
    return QApplication::exec();
}
