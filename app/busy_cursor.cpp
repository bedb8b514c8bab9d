#include "app/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

BusyCursorDuringLongWaits::BusyCursorDuringLongWaits()
{
    setLongWaitWatcher(this);
}

BusyCursorDuringLongWaits::~BusyCursorDuringLongWaits()
{
    setLongWaitWatcher(nullptr);
}

void BusyCursorDuringLongWaits::longWaitBegins()
{
    // The event loop waits with the call, so the cursor is changed at once, not when it next runs.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void BusyCursorDuringLongWaits::longWaitEnds()
{
    QGuiApplication::restoreOverrideCursor();
}
