/*
 * Hands prompts to the wrapped message box or, while unattended, prints them and answers at once.
 */
#include "app/ending_messages.h"

#include <cstdio>

MessageBox::Answer EndingMessages::show(const QString &prompt, Buttons buttons, const std::optional<QString> &title)
{
    if (!unattended_)
        return shown_.show(prompt, buttons, title);
    sayOnStderr(prompt);
    return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
}

void sayOnStderr(const QString &text)
{
    QString line = text;
    // "Save?\nYes or no" goes out as "Save? Yes or no".
    line.replace(u'\n', u' ');
    std::fprintf(stderr, "addressbook: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
