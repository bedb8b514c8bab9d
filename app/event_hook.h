// Calls a handler whenever a widget receives one type of event, the way a form hands a control's
// event to its handler; the event itself goes on to the widget as usual. The handler runs only
// while the widget is enabled, as a disabled control raises no events.
#pragma once

#include <QEvent>

#include <functional>

class QWidget;

void onEvent(QWidget *target, QEvent::Type type, std::function<void()> handler);
