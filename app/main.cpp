// The program works in its current working directory, where it finds "Database.ini" and, unless
// its one optional argument names another book, "Addresses.mdb". Which window opens first is a
// build setting.
#include "app/application_style.h"
#include "app/form1.h"
#include "app/qt_message_box.h"
#include "app/signal_ending.h"
#include "app/startup.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const ProgramArguments arguments = readProgramArguments(QCoreApplication::arguments());
    if (arguments.usage) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    applyApplicationStyle(app);
    // The exit path is the one way out; hiding the start-up window must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QtMessageBox messages;
    Form1 form1(messages);
    messages.setParent(&form1);
    const SignalEnding endingSignals([&form1] { form1.requestExit(); });
    if (arguments.book)
        form1.datAddressBook->setDatabaseName(*arguments.book);

    const std::unique_ptr<QWidget> startup = openStartupWindow(builtStartupWindow(), form1, messages);
    return QApplication::exec();
}
