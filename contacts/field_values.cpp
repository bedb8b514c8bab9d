#include "contacts/field_values.h"

#include <QStringDecoder>

QString textOfUtf8(const char *bytes, qsizetype size)
{
    // The decoder costs about four times what QString::fromUtf8 does for a short value, and the
    // two decode everything but a leading U+FEFF alike, so only a value that starts with one
    // takes it.
    const QByteArrayView text(bytes, size);
    if (!text.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(text);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(text);
}

Utf8Entry utf8Of(const EntryValues &entry, std::array<QByteArray, kFieldCount> &bytes)
{
    Utf8Entry utf8;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (!entry[f])
            continue;
        bytes[f] = entry[f]->toUtf8();
        utf8[f] = std::string_view(bytes[f].constData(), static_cast<std::size_t>(bytes[f].size()));
    }
    return utf8;
}

std::vector<Utf8Entry> utf8Entries(const std::vector<EntryValues> &entries, HeldUtf8 &held)
{
    // An ASCII value takes as many bytes as it has UTF-16 units, and one more for the NUL that
    // ends it as it ends a QByteArray's (a server's writer hands the bytes on as a C string):
    // room for all of them at once.
    qsizetype units = 0;
    for (const EntryValues &entry : entries) {
        for (const FieldValue &value : entry)
            units += value ? value->size() + 1 : 0;
    }
    held.block = QByteArray(units, Qt::Uninitialized);
    char *to = held.block.data();
    std::vector<Utf8Entry> utf8(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            const FieldValue &value = entries[e][f];
            if (!value)
                continue;
            char *const start = to;
            bool ascii = true;
            for (const QChar c : *value) {
                if (c.unicode() >= 0x80) {
                    ascii = false;
                    break;
                }
                *to++ = static_cast<char>(c.unicode());
            }
            if (ascii) {
                utf8[e][f] = std::string_view(start, static_cast<std::size_t>(to - start));
                *to++ = '\0';
                continue;
            }
            to = start; // the ASCII copied so far is given back; this one is converted whole
            const QByteArray &bytes = held.others.emplace_back(value->toUtf8());
            utf8[e][f] = std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
    }
    return utf8;
}

EntryValues valuesOf(const Utf8Entry &entry)
{
    EntryValues values;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (entry[f])
            values[f] = textOfUtf8(entry[f]->data(), static_cast<qsizetype>(entry[f]->size()));
    }
    return values;
}
