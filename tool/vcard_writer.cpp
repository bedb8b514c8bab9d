#include "tool/vcard_writer.h"

#include "base/failure.h"

namespace {

bool hasText(const FieldValue &value)
{
    return value && !value->isEmpty();
}

// A CR LF pair is one line break; a lone CR is one too. Runs of plain bytes go in at once.
void appendEscaped(QByteArray &line, const FieldValue &value, std::size_t field)
{
    if (!value)
        return;
    const QByteArray utf8 = value->toUtf8();
    qsizetype plain = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && c != '\\' && c != ',' && c != ';' && c != 0x7F)
            continue;
        line.append(utf8.constData() + plain, i - plain);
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
    line.append(utf8.constData() + plain, utf8.size() - plain);
}

// Continuation lines begin with a space, which counts towards their 75 octets; a cut never
// falls inside a UTF-8 sequence.
void appendFolded(QByteArray &out, const QByteArray &line)
{
    qsizetype pos = 0;
    qsizetype room = kVcardFoldOctets;
    while (line.size() - pos > room) {
        qsizetype cut = pos + room;
        while (cut > pos && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        if (cut == pos)
            cut = pos + room; // not UTF-8 at all: cut where the octets run out
        out.append(line.constData() + pos, cut - pos);
        out.append("\r\n ");
        pos = cut;
        room = kVcardFoldOctets - 1;
    }
    out.append(line.constData() + pos, line.size() - pos);
    out.append("\r\n");
}

} // namespace

void appendVcard(QByteArray &out, const EntryValues &entry)
{
    const FieldValue &first = entry[0];
    const FieldValue &last = entry[1];
    out.append("BEGIN:VCARD\r\nVERSION:4.0\r\n");
    QByteArray line;
    line.reserve(256);
    line.append("FN:");
    appendEscaped(line, first, 0);
    if (hasText(first) && hasText(last))
        line.append(' ');
    appendEscaped(line, last, 1);
    appendFolded(out, line);
    if (hasText(first) || hasText(last)) {
        line.truncate(0);
        line.append("N:");
        appendEscaped(line, last, 1);
        line.append(';');
        appendEscaped(line, first, 0);
        line.append(";;;");
        appendFolded(out, line);
    }
    if (hasText(entry[2]) || hasText(entry[3]) || hasText(entry[4])) {
        line.truncate(0);
        line.append("ADR:;;");
        appendEscaped(line, entry[2], 2);
        line.append(';');
        appendEscaped(line, entry[3], 3);
        line.append(';');
        appendEscaped(line, entry[4], 4);
        line.append(";;");
        appendFolded(out, line);
    }
    out.append("END:VCARD\r\n");
}
