#include "app/window_messages.h"

#include "records/record_failures.h"

QString windowMessage(const Failure &failure)
{
    if (dynamic_cast<const BookInUse *>(&failure))
        return failure.message() + QStringLiteral(" It is opened again at the next move, Add, Edit, Search or Print.");
    if (const auto *notMade = dynamic_cast<const StoreNotMade *>(&failure)) {
        if (notMade->cause() == StoreNotMade::Cause::OthersChanged)
            return failure.message().chopped(1)
                   + QStringLiteral(". What you typed stays in the boxes; Done stores it over that.");
        return failure.message() + QStringLiteral(" What you typed stays in the boxes.");
    }
    return failure.message();
}
