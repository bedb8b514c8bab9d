#include "tool/vcard_writer.h"

#include "base/failure.h"
#include "records/card_fields.h"

namespace {

bool hasText(const Utf8Value &value)
{
    return value && !value->empty();
}

// A CR LF pair is one line break; a lone CR is one too. Runs of plain bytes go in at once.
void appendEscaped(QByteArray &line, const Utf8Value &value, std::size_t field)
{
    if (!value)
        return;
    const std::string_view utf8 = *value;
    std::size_t plain = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && c != '\\' && c != ',' && c != ';' && c != 0x7F)
            continue;
        line.append(utf8.data() + plain, static_cast<qsizetype>(i - plain));
        plain = i + 1;
        switch (c) {
        case '\\':
            line.append("\\\\");
            break;
        case ',':
            line.append("\\,");
            break;
        case ';':
            line.append("\\;");
            break;
        case '\r':
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                plain = ++i + 1;
            line.append("\\n");
            break;
        case '\n':
            line.append("\\n");
            break;
        case '\t':
            line.append(c);
            break;
        default:
            throw Failure(QStringLiteral("its %1 holds the control character U+%2, which a vCard cannot carry")
                              .arg(QLatin1String(kEntryFields[field].caption))
                              .arg(static_cast<int>(u), 4, 16, QChar(u'0')));
        }
    }
    line.append(utf8.data() + plain, static_cast<qsizetype>(utf8.size() - plain));
}

// Ends the line that `out` holds from `start` on, folded: most lines are short and are written
// in place, without a copy.
void endLine(QByteArray &out, qsizetype start)
{
    if (out.size() - start <= kCardFoldOctets) {
        out.append("\r\n");
        return;
    }
    const QByteArray line = out.sliced(start);
    out.truncate(start);
    appendFoldedCardLine(out, line);
}

// The card of an entry without one, written straight from the fields' bytes: the same text as
// cardOfEntry(entry).appendTo(out), at a fraction of the cost, as export writes most entries so.
void appendPlainVcard(QByteArray &out, const Utf8Entry &entry)
{
    const Utf8Value &first = entry[0];
    const Utf8Value &last = entry[1];
    out.append("BEGIN:VCARD\r\nVERSION:4.0\r\n");
    qsizetype start = out.size();
    out.append("FN:");
    appendEscaped(out, first, 0);
    if (hasText(first) && hasText(last))
        out.append(' ');
    appendEscaped(out, last, 1);
    endLine(out, start);
    if (hasText(first) || hasText(last)) {
        start = out.size();
        out.append("N:");
        appendEscaped(out, last, 1);
        out.append(';');
        appendEscaped(out, first, 0);
        out.append(";;;");
        endLine(out, start);
    }
    if (hasText(entry[2]) || hasText(entry[3]) || hasText(entry[4])) {
        start = out.size();
        out.append("ADR:;;");
        appendEscaped(out, entry[2], 2);
        out.append(';');
        appendEscaped(out, entry[3], 3);
        out.append(';');
        appendEscaped(out, entry[4], 4);
        out.append(";;");
        endLine(out, start);
    }
    out.append("END:VCARD\r\n");
}

} // namespace

void appendVcard(QByteArray &out, const Utf8Entry &entry, const Card *kept)
{
    if (!kept) {
        appendPlainVcard(out, entry);
        return;
    }
    for (std::size_t field = 0; field < kFieldCount; ++field) {
        QByteArray ignored;
        appendEscaped(ignored, entry[field], field); // throws for a control character
    }
    Card card = *kept;
    patchCard(card, valuesOf(entry));
    card.appendTo(out);
}

void appendVcard(QByteArray &out, const EntryValues &entry, const Card *kept)
{
    std::array<QByteArray, kFieldCount> bytes;
    appendVcard(out, utf8Of(entry, bytes), kept);
}
