#include "records/stored_text.h"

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
