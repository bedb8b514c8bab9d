// Decoding a value read from a book. Every kind of book keeps its texts as UTF-8, decoded by
// textOfUtf8 (contacts/field_values.h), which keeps a leading U+FEFF.
#pragma once

#include "contacts/field_values.h"

#include <QByteArray>
#include <QString>

#include <string_view>

// A value as textOfUtf8 decodes it, with the test for a leading U+FEFF inline: a walk decodes
// every value it reads, nearly none of which starts with one.
inline QString decodedValue(const char *bytes, qsizetype size)
{
    if (size < 3 || bytes[0] != '\xEF')
        return QString::fromUtf8(bytes, size);
    return textOfUtf8(bytes, size);
}

// A value's stored bytes as a scan hands them on: as they are when they are UTF-8, else as the
// UTF-8 of what decodedValue() gives, kept in `mended`, which the view returned may point into.
std::string_view scannedUtf8(const char *bytes, qsizetype size, QByteArray &mended);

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
