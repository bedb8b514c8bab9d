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
