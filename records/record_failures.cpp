#include "records/record_failures.h"

BookInUse BookInUse::of(const QString &name, const QString &reason)
{
    return BookInUse(QStringLiteral("The address book %1 is in use by another program, which keeps it locked (%2).")
                         .arg(quoted(name), reason.endsWith(u'.') ? reason.chopped(1) : reason));
}

void rethrowPrefixed(const Failure &failure, const QString &prefix)
{
    const QString message = prefix + failure.message();
    if (dynamic_cast<const BookInUse *>(&failure))
        throw BookInUse(message);
    if (const auto *notMade = dynamic_cast<const StoreNotMade *>(&failure))
        throw StoreNotMade(message, notMade->cause());
    throw Failure(message);
}
