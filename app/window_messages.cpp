/*
 * Builds the window's wording from the dynamic type of a Failure or the subject of a RecordNotice.
 * The failure's message comes first and advice for the user follows; a failure of no type tested
 * here keeps its message unchanged. The text is only returned, so showing it is left to the
 * caller.
 */
#include "app/window_messages.h"

#include "records/record_failures.h"

QString windowMessage(const Failure &failure)
{
    if (dynamic_cast<const BookInUse *>(&failure))
        return failure.message() + QStringLiteral(" It is opened again at the next move, Add, Edit, Search or Print.");
    if (const auto *notMade = dynamic_cast<const StoreNotMade *>(&failure)) {
        // Here the message's last character gives way to the full stop that opens the added text.
        if (notMade->cause() == StoreNotMade::Cause::OthersChanged)
            return failure.message().chopped(1)
                   + QStringLiteral(". What you typed stays in the boxes; Done stores it over that.");
        return failure.message() + QStringLiteral(" What you typed stays in the boxes.");
    }
    if (dynamic_cast<const ViewListsMissingEntries *>(&failure))
        return failure.message()
               + QStringLiteral(" It was left as it was, and opens here once its view lists only "
                                "entries of its table, as a new book's view does.");
    if (const auto *damaged = dynamic_cast<const BookDamaged *>(&failure)) {
        const QString hint = QStringLiteral("To recover its entries into a new file, close the program and run: %1")
                                 .arg(damaged->recovery());
        // This finding leaves open whether the file is an address book at all, so the recovery
        // hint is made conditional.
        if (damaged->finding() == BookDamaged::Finding::NoBookOrDamaged)
            return failure.message() + QStringLiteral(" If it is a damaged address book: ") + hint;
        return failure.message() + u' ' + hint;
    }
    return failure.message();
}

QString windowMessage(const RecordNotice &notice)
{
    // The empty case must leave here, because front() below needs at least one character.
    if (notice.about != RecordNotice::About::EditedEntryStoredAgain || notice.text.isEmpty())
        return notice.text;
    // The notice's text becomes the subject of the sentence: "another program" would give "Another
    // program had deleted the entry".
    return notice.text.front().toUpper() + notice.text.mid(1)
           + QStringLiteral(" had deleted the entry you were editing. It was stored again, with what you typed, as a "
                            "new entry at the end of the address book.");
}
