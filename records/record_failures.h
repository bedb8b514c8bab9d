// The record core's failures that callers say more about: each names what happened, and the
// window (app/) or the tool (tool/) adds what it means there. Nothing here speaks of boxes or
// buttons.
#pragma once

#include "base/failure.h"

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

// Throws `failure` again with its message begun with `prefix`, of the same kind, so that what
// the callers add to a kind still follows a failure wrapped on the way ("The search stopped. ").
[[noreturn]] void rethrowPrefixed(const Failure &failure, const QString &prefix);
