/*
 * Hands the front of a caller-owned buffer to the drain, then erases it, so later bytes move down.
 */
#include "contacts/byte_sink.h"

qsizetype ByteSink::drainBefore(qsizetype from)
{
    if (!drain_ || buffer_.size() <= kDrainBytes || from == 0)
        return 0;
    drain_(buffer_.first(from));
    buffer_.remove(0, from);
    return from;
}

void ByteSink::finish()
{
    if (drain_ && !buffer_.isEmpty()) {
        drain_(buffer_);
        buffer_.clear();
    }
}
