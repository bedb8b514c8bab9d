/*
 * Holds the help lines for each button and prints them into a status panel. showHelpText clears
 * the panel and then prints, in order, the lines helpLines picks for the button.
 */
#include "app/help_texts.h"

// The lists are static, so they are built on the first call and the returned reference stays valid
// afterwards. The mouse handlers can therefore ask on each move without building them again.
const QStringList &helpLines(HelpButton button)
{
    // Spaces inside the texts are part of them: two after the full stop in Edit's second line,
    // one ending Delete's first line.
    static const QStringList edit{QStringLiteral("Click this button to edit"),
                                  QStringLiteral("the existing account.  Be sure"),
                                  QStringLiteral("to click DONE when finished")};
    static const QStringList search{QStringLiteral("Click the button to find"), QStringLiteral("a specific account")};
    static const QStringList add{QStringLiteral("Click this button"),    QStringLiteral("to add an account."),
                                 QStringLiteral("Press it then"),        QStringLiteral("enter the appropriate"),
                                 QStringLiteral("data. When Finished,"), QStringLiteral("click DONE")};
    static const QStringList remove{QStringLiteral("Click this button to delete "),
                                    QStringLiteral("the data currently displayed")};
    switch (button) {
    case HelpButton::Edit:
        return edit;
    case HelpButton::Search:
        return search;
    case HelpButton::Add:
        return add;
    case HelpButton::Delete:
        return remove;
    }
    // Reached only with a value outside the four enumerators; the reference returned must still
    // refer to a living list.
    return add;
}

void showHelpText(StatusLines &panel, HelpButton button)
{
    panel.clear();
    for (const QString &line : helpLines(button))
        panel.printLine(line);
}
