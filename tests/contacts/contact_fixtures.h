// The contact files in tests/fixtures/contacts and entries written out in full for comparing.
#pragma once

#include "contacts/field_values.h"
#include "tests/support/qt_printers.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

// UTF-8 to text keeping a leading byte order mark, which QString::fromUtf8 drops.
inline QString utf8(const char *bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes));
}

// An entry of five texts (none Null), as the readers give them.
inline EntryValues texts(const char *first, const char *last = "", const char *address = "", const char *city = "",
                         const char *state = "")
{
    return {utf8(first), utf8(last), utf8(address), utf8(city), utf8(state)};
}

// The bytes of tests/fixtures/contacts/`name`; throws when the file is missing.
QByteArray contactFixture(const char *name);
