// A message box for tests: it records every box shown and answers from a script.
#pragma once

#include "base/message_box.h"

#include <QList>

#include <deque>
#include <functional>

struct ShownBox {
    QString prompt;
    MessageBox::Buttons buttons;
    std::optional<QString> title;
};

class ScriptedMessageBox final : public MessageBox {
public:
    // Answers given in order; when the script runs out, Yes/No boxes get No and OK boxes OK.
    void script(std::initializer_list<Answer> answers) { answers_.assign(answers.begin(), answers.end()); }

    Answer show(const QString &prompt, Buttons buttons, const std::optional<QString> &title) override
    {
        shown.append({prompt, buttons, title});
        if (onShow)
            onShow(shown.back());
        if (!answers_.empty()) {
            const Answer a = answers_.front();
            answers_.pop_front();
            return a;
        }
        return buttons == Buttons::Ok ? Answer::Ok : Answer::No;
    }

    QList<ShownBox> shown;
    // Runs as each box is shown, before it is answered: what the screen holds at that moment.
    std::function<void(const ShownBox &)> onShow;

private:
    std::deque<Answer> answers_;
};
