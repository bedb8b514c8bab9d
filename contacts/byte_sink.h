// Where an export's writers put what they write: a buffer that, given a drain, hands its bytes on
// once it holds more than a megabyte, so that the file (and a huge value in it) passes through
// in pieces and is never held whole. Without a drain it keeps everything.
#pragma once

#include <QByteArray>

#include <functional>
#include <utility>

class ByteSink {
public:
    using Drain = std::function<void(const QByteArray &bytes)>;
    static constexpr qsizetype kDrainBytes = qsizetype{1} << 20;

    explicit ByteSink(QByteArray &buffer, Drain drain = {})
        : buffer_(buffer)
        , drain_(std::move(drain))
    {
    }

    QByteArray &bytes() { return buffer_; }
    // Hands on the bytes before `from` (a place in bytes() that a writer may still change from)
    // once the buffer is over kDrainBytes; returns how many went, by which the writer's places
    // move back.
    qsizetype drainBefore(qsizetype from);
    // Inline, as the writers call it after every entry and it mostly finds nothing to do.
    qsizetype drain() { return buffer_.size() <= kDrainBytes ? 0 : drainBefore(buffer_.size()); }
    // Hands on the rest, at the end.
    void finish();

private:
    QByteArray &buffer_;
    Drain drain_;
};
