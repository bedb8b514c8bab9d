// The ways out that come from the desktop rather than the window: a signal, and the session
// manager's request for the data before a log-out.
#include "app/form1.h"

#include <QApplication>
#include <QDialog>
#include <QSessionManager>
#include <QTimer>

namespace {

// While the program ends, nobody may be there to answer: a question gets No, a dialog Cancel.
void answerOpenDialogs()
{
    // Answering one may uncover another below it; the bound stops at a dialog that will not go.
    for (int i = 0; i < 8; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

} // namespace

void Form1::connectEnding()
{
    answering_ = new QTimer(this);
    answering_->setInterval(10);
    connect(answering_, &QTimer::timeout, this, [] { answerOpenDialogs(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { commitSession(); });
}

void Form1::requestExit()
{
    answerOpenDialogs();
    if (exitRequested_) {
        insisting_ = true;
        answering_->start();
        return;
    }
    exitRequested_ = true;
    if (!loaded_) {
        // Only a start-up window was open: nothing was typed, and the settings were never read,
        // so the settings file stays as it is, as when the chooser is closed.
        endProgram_();
        return;
    }
    // Later, from the event loop: a second signal read with this one is heard before the
    // exit path opens anything.
    QMetaObject::invokeMethod(
        this, [this] { exitWhenNoHandlerRuns(); }, Qt::QueuedConnection);
    if (handlerDepth_ > 0)
        answering_->start(); // what the interrupted handler still asks is answered too
}

void Form1::exitWhenNoHandlerRuns()
{
    if (!exitRequested_ || exiting_ || handlerDepth_ > 0)
        return;
    if (!insisting_)
        answering_->stop(); // a failure of the exit path itself is shown until answered
    exitPath();
}

void Form1::commitSession()
{
    if (!loaded_ || exiting_)
        return;
    run([this] { datAddressBook->recordset().storePending(); });
    run([this] { writeSettings(); });
}
