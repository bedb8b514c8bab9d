// Driving a modal dialog from a test: the action runs once the dialog is up, and a watchdog
// rejects that dialog if it is still open later, so a failed assertion never hangs the test.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

template <typename Dialog>
void whenModalOpens(std::function<void(Dialog &)> action, int watchdogMs = 10000)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    int *waited = new int(0);
    QObject::connect(poll, &QTimer::destroyed, [waited] { delete waited; });
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action, watchdogMs, waited] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            // Never opened: give up rather than act on a later test's dialog.
            if ((*waited += 10) > watchdogMs)
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        QTimer::singleShot(watchdogMs, dialog, [guard = QPointer<Dialog>(dialog)] {
            if (guard && guard->isVisible())
                guard->reject();
        });
        action(*dialog);
    });
    poll->start();
}
