// Decoding a value read from a book. Every kind of book keeps its texts as UTF-8; a value is
// shown and kept exactly as stored, a leading U+FEFF included, which QString::fromUtf8 would
// take for a byte order mark and drop.
#pragma once

#include <QString>

QString textOfUtf8(const char *bytes, qsizetype size);
inline QString textOfUtf8(const QByteArray &bytes)
{
    return textOfUtf8(bytes.constData(), bytes.size());
}

// The length in UTF-16 units of a text given in pieces, as textOfUtf8 would decode it whole:
// a sequence cut between two pieces is decoded with the next.
class Utf8LengthCounter {
public:
    void add(const char *bytes, qsizetype size);
    qsizetype finish();

private:
    QByteArray carried_; // the start of a sequence the last piece cut
    qsizetype units_ = 0;
};
