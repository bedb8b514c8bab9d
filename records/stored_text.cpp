#include "records/stored_text.h"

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
