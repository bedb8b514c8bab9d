/*
 * Installs an event filter on a widget that runs the handler before the widget itself gets the
 * event.
 */
#include "app/event_hook.h"

#include <QWidget>

namespace {

class EventHook : public QObject {
public:
    EventHook(QWidget *target, QEvent::Type type, std::function<void()> handler)
        : QObject(target)
        , target_(target)
        , type_(type)
        , handler_(std::move(handler))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == target_ && event->type() == type_ && target_->isEnabled())
            handler_();
        // The base filter returns false, which lets the event travel on to the widget.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *target_;
    QEvent::Type type_;
    std::function<void()> handler_;
};

} // namespace

void onEvent(QWidget *target, QEvent::Type type, std::function<void()> handler)
{
    // The target becomes the hook's parent and deletes it, so no pointer is kept.
    new EventHook(target, type, std::move(handler));
}
