#include "tool/vcard_writer.h"

#include "base/failure.h"
#include "records/card_fields.h"

namespace {

void checkControlCharacters(const EntryValues &entry)
{
    for (std::size_t field = 0; field < kFieldCount; ++field) {
        if (!entry[field])
            continue;
        for (const QChar c : *entry[field]) {
            const char16_t u = c.unicode();
            if ((u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') || u == 0x7F)
                throw Failure(QStringLiteral("its %1 holds the control character U+%2, which a vCard cannot carry")
                                  .arg(QLatin1String(kEntryFields[field].caption))
                                  .arg(static_cast<int>(u), 4, 16, QChar(u'0')));
        }
    }
}

} // namespace

void appendVcard(QByteArray &out, const EntryValues &entry, const Card *kept)
{
    checkControlCharacters(entry);
    if (!kept) {
        cardOfEntry(entry).appendTo(out);
        return;
    }
    Card card = *kept;
    patchCard(card, entry);
    card.appendTo(out);
}
