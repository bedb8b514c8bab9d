/*
 * Calls the handler and turns a Failure or a standard exception into one modal message, returning
 * once it is answered; an exception of another type passes on to the caller.
 */
#include "app/run_handler.h"

#include "app/qt_message_box.h"
#include "app/window_messages.h"
#include "base/failure.h"

#include <exception>

void runHandler(MessageBox &messages, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Failure &failure) {
        messages.show(windowMessage(failure), MessageBox::Buttons::Ok, kApplicationTitle);
    } catch (const std::exception &error) {
        messages.show(QStringLiteral("Something went wrong: %1").arg(QString::fromLocal8Bit(error.what())),
                      MessageBox::Buttons::Ok, kApplicationTitle);
    }
}
