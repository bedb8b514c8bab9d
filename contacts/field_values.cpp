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

EntryValues valuesOf(const Utf8Entry &entry)
{
    EntryValues values;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (entry[f])
            values[f] = textOfUtf8(entry[f]->data(), static_cast<qsizetype>(entry[f]->size()));
    }
    return values;
}
