// The record core's failures that callers say more about: each names what happened, and the
// window (app/) or the tool (tool/) adds what it means there. Nothing here speaks of boxes or
// buttons.
#pragma once

#include "base/failure.h"

#include <cstdint>
#include <vector>

// Opening failed because another program holds the book locked; opening it again later may
// succeed. The message names the book and the lock.
class BookInUse : public Failure {
public:
    using Failure::Failure;
    static BookInUse of(const QString &name, const QString &reason);
};

// A store that wrote nothing, the pending entry and what was typed kept as they were: others
// changed a field typed into (the message names each and what is stored now), or the book takes
// no stores (the message says why).
class StoreNotMade : public Failure {
public:
    enum class Cause { OthersChanged, ReadOnly };
    StoreNotMade(const QString &message, Cause cause)
        : Failure(message)
        , cause_(cause)
    {
    }
    Cause cause() const { return cause_; }

private:
    Cause cause_;
};

// The book is damaged: the message says so and what was done with it (it was not opened, or
// nothing more is stored into it); the window and the tool each add how to recover its entries
// with `recovery()`, a command line. A file SQLite cannot read at all may be no book or a damaged
// one: `finding()` is NoBookOrDamaged, and the message says it is no book.
class BookDamaged : public Failure {
public:
    enum class Finding { Damaged, NoBookOrDamaged };
    BookDamaged(const QString &message, QString recovery, Finding finding = Finding::Damaged)
        : Failure(message)
        , recovery_(std::move(recovery))
        , finding_(finding)
    {
    }
    const QString &recovery() const { return recovery_; }
    Finding finding() const { return finding_; }

private:
    QString recovery_;
    Finding finding_;
};

// Opening found that the book's view lists entries its table does not hold: IDs the view gave
// that no entry has, with nobody changing the book between reading the keys and the entries. Such
// a book would show as empty, or as fewer entries than the view lists; it is not opened. The
// message names the book and the first of those IDs.
class ViewListsMissingEntries : public Failure {
public:
    ViewListsMissingEntries(const QString &message, QString book)
        : Failure(message)
        , book_(std::move(book))
    {
    }
    // `missing`: the IDs not found among the first `looked` of the `listed` keys the view gave.
    static ViewListsMissingEntries of(const QString &book, const std::vector<std::int64_t> &missing, std::size_t looked,
                                      std::size_t listed);
    const QString &book() const { return book_; }

private:
    QString book_;
};

// Throws `failure` again with its message begun with `prefix`, of the same kind, so that what
// the callers add to a kind still follows a failure wrapped on the way ("The search stopped. ").
[[noreturn]] void rethrowPrefixed(const Failure &failure, const QString &prefix);
