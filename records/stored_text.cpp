#include "records/stored_text.h"

#include "base/byte_words.h"

std::string_view scannedUtf8(const char *bytes, qsizetype size, QByteArray &mended)
{
    const std::string_view stored(bytes, static_cast<std::size_t>(size));
    // Most values are ASCII, which is UTF-8 and cheaper to tell.
    if (byte_words::isAscii(stored) || QByteArrayView(bytes, size).isValidUtf8())
        return stored;
    mended = textOfUtf8(bytes, size).toUtf8();
    return {mended.constData(), static_cast<std::size_t>(mended.size())};
}

void Utf8LengthCounter::add(const char *bytes, qsizetype size)
{
    QByteArray piece = carried_;
    piece.append(bytes, size);
    carried_.clear();
    // A lead byte among the last three whose sequence runs past the end waits for the next piece.
    for (qsizetype back = 1; back <= 3 && back <= piece.size(); ++back) {
        const auto byte = static_cast<unsigned char>(piece[piece.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (needed > back) {
            carried_ = piece.right(back);
            piece.chop(back);
        }
        break;
    }
    units_ += textOfUtf8(piece.constData(), piece.size()).size();
}

qsizetype Utf8LengthCounter::finish()
{
    units_ += textOfUtf8(carried_.constData(), carried_.size()).size();
    carried_.clear();
    return units_;
}
