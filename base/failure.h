// The one way a handler step fails. Whatever goes wrong (the record source, the printer, a file)
// throws a Failure carrying a message in plain words; the place that dispatches events to
// handlers catches it, shows the message and lets the program go on.
#pragma once

#include <QString>

#include <stdexcept>

class Failure : public std::runtime_error {
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString())
        , message_(message)
    {
    }

    const QString &message() const noexcept { return message_; }

private:
    QString message_;
};

// A file, printer or other name as messages show it: in double quotes, so spaces and an empty
// name stay visible.
inline QString quoted(const QString &name)
{
    return QStringLiteral("\"%1\"").arg(name);
}
