/*
 * Words the failures of opening an address book, and throws a caught failure again with text put
 * in front. The of() makers build the whole message from the facts given, while rethrowPrefixed()
 * tells the kinds apart by dynamic type. What a kind holds beside its message, such as a cause,
 * goes along to the new failure.
 */
#include "records/record_failures.h"

#include <QStringList>

#include <algorithm>

BookInUse BookInUse::of(const QString &name, const QString &reason)
{
    // The sentence brings its own full stop, so one closing the reason is dropped.
    return BookInUse(QStringLiteral("The address book %1 is in use by another program, which keeps it locked (%2).")
                         .arg(quoted(name), reason.endsWith(u'.') ? reason.chopped(1) : reason));
}

ViewListsMissingEntries ViewListsMissingEntries::of(const QString &book, const std::vector<std::int64_t> &missing,
                                                    std::size_t looked, std::size_t listed)
{
    constexpr std::size_t kNamed = 3;
    QStringList ids;
    for (std::size_t i = 0; i < std::min(missing.size(), kNamed); ++i)
        ids << QString::number(missing[i]);
    // `missing` must hold at least one ID, as back() needs one; 4, 7, 9 and 12 give "4, 7 and 9".
    const QString named =
        ids.size() == 1 ? ids[0]
                        : ids.mid(0, ids.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + ids.back();
    const QString among =
        looked == listed
            ? QStringLiteral("%1 of the %2 it lists").arg(missing.size()).arg(listed)
            : QStringLiteral("%1 of the first %2 of the %3 it lists").arg(missing.size()).arg(looked).arg(listed);
    const QString such = missing.size() > kNamed ? QStringLiteral(", such as IDs %1").arg(named)
                         : missing.size() > 1    ? QStringLiteral(": IDs %1").arg(named)
                                                 : QStringLiteral(": ID %1").arg(named);
    // One arg() call fills all three places in a single pass, so a "%2" in the book's name stays
    // as it is.
    return {QStringLiteral("The address book %1 was not opened: its view \"Addresses Query\" lists entries that its "
                           "table Addresses does not hold (%2%3).")
                .arg(quoted(book), among, such),
            book};
}

void rethrowPrefixed(const Failure &failure, const QString &prefix)
{
    const QString message = prefix + failure.message();
    // Throwing `failure` itself would copy only its Failure part; a kind with no branch here
    // leaves as a plain Failure.
    if (dynamic_cast<const BookInUse *>(&failure))
        throw BookInUse(message);
    if (const auto *notMade = dynamic_cast<const StoreNotMade *>(&failure))
        throw StoreNotMade(message, notMade->cause());
    if (const auto *damaged = dynamic_cast<const BookDamaged *>(&failure))
        throw BookDamaged(message, damaged->recovery(), damaged->finding());
    if (const auto *view = dynamic_cast<const ViewListsMissingEntries *>(&failure))
        throw ViewListsMissingEntries(message, view->book());
    throw Failure(message);
}
