// A count the user sees: 16-bit signed, like the counters of the earlier program, and checked,
// so going beyond 32767 fails with a message instead of wrapping to a negative number.
#pragma once

#include "base/failure.h"

#include <QString>

#include <cstdint>
#include <limits>

class CheckedCount16 {
public:
    // `what` names the things counted, for the overflow message ("matching entries").
    explicit CheckedCount16(QString what)
        : what_(std::move(what))
    {
    }

    void increment()
    {
        if (value_ == std::numeric_limits<std::int16_t>::max())
            throw Failure(QStringLiteral("Overflow: there are more than %1 %2, more than can be counted.")
                              .arg(QString::number(value_), what_));
        ++value_;
    }

    std::int16_t value() const { return value_; }
    QString text() const { return QString::number(value_); }

private:
    QString what_;
    std::int16_t value_ = 0;
};
