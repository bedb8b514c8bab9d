/*
 * Words a notice as one plain sentence.
 */
#include "records/record_notice.h"

QString RecordNotice::fact() const
{
    // front() below needs a text that is not empty.
    if (about == About::Opening || text.isEmpty())
        return text;
    return text.front().toUpper() + text.mid(1)
           + QStringLiteral(" had deleted the entry being edited; it was stored again as a new entry at the end of "
                            "the address book.");
}
