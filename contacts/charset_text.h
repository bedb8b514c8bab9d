// Bytes to text in a named character set, refusing anything that is not valid in it. UTF-8 is
// Qt's own decoder; other sets (ISO-8859-1, Windows-1252, Shift_JIS from older phones) go
// through the C library's iconv, which knows them all properly.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The text, or nothing when `bytes` are not valid in `charset`. A byte order mark inside the
// bytes is kept as the character it is.
std::optional<QString> decodeUtf8(QByteArrayView bytes);
// The same check without the text, for values that are checked and left out.
bool isValidUtf8(QByteArrayView bytes);

// As decodeUtf8 for any charset the C library knows; `known` is set false when it knows none
// by that name.
std::optional<QString> decodeCharset(QByteArrayView bytes, QByteArrayView charset, bool &known);
