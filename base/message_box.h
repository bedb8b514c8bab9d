// Modal questions and notices. Handlers ask through this interface so that tests can hand in a
// scripted box that records every prompt, title and button set.
#pragma once

#include <QString>

#include <optional>

class MessageBox {
public:
    enum class Buttons { Ok, YesNo };
    enum class Answer { Ok, Yes, No };

    virtual ~MessageBox() = default;

    // A missing title shows the application's title; an empty title is passed on as empty.
    virtual Answer show(const QString &prompt, Buttons buttons, const std::optional<QString> &title = std::nullopt) = 0;
};
