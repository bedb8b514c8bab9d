// Decoding a value read from a book. Every kind of book keeps its texts as UTF-8, decoded by
// textOfUtf8 (contacts/field_values.h), which keeps a leading U+FEFF.
#pragma once

#include "contacts/field_values.h"

#include <QByteArray>
#include <QString>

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
