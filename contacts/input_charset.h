// Which character set a contact file is in, and its bytes as UTF-8:
//
//   a byte order mark    UTF-8, UTF-16 (LE, BE) or UTF-32 (LE, BE): converted, the mark dropped
//   no mark, UTF-16      told from the bytes: zeros in every other byte, as ASCII text has them
//                        in UTF-16LE or UTF-16BE; converted
//   --charset NAME       the named set, for every byte of the file (vCard: every value that
//                        names no CHARSET of its own)
//   valid UTF-8          as it is
//   anything else        a code page told from the bytes by libuchardet; with too few bytes
//                        outside ASCII to tell (fewer than kSureNonAscii), or none told,
//                        Windows-1252, said to be a guess
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct InputCharset {
    QString name;          // as the summary names it; empty for UTF-8 without a mark
    bool detected = false; // told from the bytes, not marked or named
    bool guessed = false;  // detected from too little: the summary says so and names --charset
};

// A file with a byte order mark of UTF-16 or UTF-32, as UTF-8; nothing for any other file.
// Throws InputError when the text is not valid in the set its mark names.
std::optional<QByteArray> utf8OfMarkedFile(const QByteArray &bytes, QString &name);

// The same, and a file in UTF-16 without a mark, told from its bytes; `charset` says which.
std::optional<QByteArray> utf8OfUnicodeFile(const QByteArray &bytes, InputCharset &charset);

// The code page of `bytes`, which are not valid UTF-8.
InputCharset detectedCodePage(const QByteArray &bytes);

// The file as UTF-8 and the set it was in, for a reader that converts the whole file (CSV).
// `named` is --charset's name, or empty. Throws InputError when the bytes are not valid there.
QByteArray utf8OfFile(const QByteArray &bytes, const QByteArray &named, InputCharset &charset);

inline constexpr int kSureNonAscii = 16;
