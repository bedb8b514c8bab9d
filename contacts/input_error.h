// What a reader throws on the first input it cannot take: the line where that input begins
// (1 for the first) and the reason in plain words. The command adds the file's name.
#pragma once

#include <QString>

#include <stdexcept>

class InputError : public std::runtime_error {
public:
    InputError(qsizetype line, const QString &reason)
        : std::runtime_error(reason.toStdString())
        , line_(line)
        , reason_(reason)
    {
    }

    qsizetype line() const noexcept { return line_; }
    const QString &reason() const noexcept { return reason_; }

private:
    qsizetype line_;
    QString reason_;
};
