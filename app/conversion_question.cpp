/*
 * Wraps a Yes/No prompt, with both file names filled in, as a callback that returns a bool.
 */
#include "app/conversion_question.h"

#include "base/failure.h"

AskToConvert conversionQuestion(MessageBox &messages)
{
    return [&messages](const QString &bookName, const QString &backupName) {
        const QString prompt =
            QStringLiteral("The address book %1 is an Access file from the earlier program.\n\n"
                           "Convert it into the new format now? The original is kept unchanged beside it as %2.\n\n"
                           "No opens it read-only for this run.")
                .arg(quoted(bookName), quoted(backupName));
        // Only Yes converts; any other answer, such as the No given while the program ends
        // unattended, returns false.
        return messages.show(prompt, MessageBox::Buttons::YesNo) == MessageBox::Answer::Yes;
    };
}
