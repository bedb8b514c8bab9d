#include "tool/vcard_writer.h"

#include "base/failure.h"
#include "records/card_fields.h"

#include <algorithm>

namespace {

// A long value goes into its line in pieces, each folded and handed on as it is made.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;

bool hasText(const Utf8Value &value)
{
    return value && !value->empty();
}

bool isControl(unsigned char u)
{
    return (u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u == 0x7F;
}

[[noreturn]] void refuseControl(std::size_t field, unsigned char u)
{
    throw Failure(QStringLiteral("its %1 holds the control character U+%2, which a vCard cannot carry")
                      .arg(QLatin1String(kEntryFields[field].caption))
                      .arg(static_cast<int>(u), 4, 16, QChar(u'0')));
}

// One content line on its way into the sink, folded as appendFoldedCardLine folds a whole line.
// What is not folded yet stays at the end of the sink's buffer, from start_ on; a short line is
// ended in place, and a long one is folded and handed on while it grows, so that the line of a
// huge value is never held whole.
class FoldingLine {
public:
    FoldingLine(ByteSink &sink, const char *name)
        : sink_(sink)
        , start_(sink.bytes().size())
    {
        sink.bytes().append(name);
    }
    QByteArray &bytes() { return sink_.bytes(); }
    void foldSome()
    {
        if (bytes().size() - start_ > static_cast<qsizetype>(kPieceBytes))
            fold(false);
    }
    void end() { fold(true); }

private:
    void fold(bool last)
    {
        QByteArray &out = bytes();
        if (!last || out.size() - start_ > room_) {
            const QByteArray line = out.sliced(start_);
            out.truncate(start_);
            const qsizetype taken = appendFoldedPieces(out, line, room_);
            start_ = out.size();
            out.append(line.constData() + taken, line.size() - taken);
        }
        if (last) {
            out.append("\r\n");
            sink_.drain();
            return;
        }
        start_ -= sink_.drainBefore(start_);
    }

    ByteSink &sink_;
    qsizetype start_;
    qsizetype room_ = kCardFoldOctets;
};

// A CR LF pair is one line break; a lone CR is one too. Runs of plain bytes go in at once; a
// long value goes in pieces, the line folded and handed on after each.
void appendEscaped(FoldingLine &line, const Utf8Value &value, std::size_t field)
{
    if (!value)
        return;
    const std::string_view utf8 = *value;
    std::size_t plain = 0;
    const auto appendPlain = [&](std::size_t to) {
        line.bytes().append(utf8.data() + plain, static_cast<qsizetype>(to - plain));
    };
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t pieceEnd = std::min(utf8.size(), i + kPieceBytes);
        for (; i < pieceEnd; ++i) {
            const char c = utf8[i];
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x20 && c != '\\' && c != ',' && c != ';' && c != 0x7F)
                continue;
            appendPlain(i);
            plain = i + 1;
            QByteArray &out = line.bytes();
            switch (c) {
            case '\\':
                out.append("\\\\");
                break;
            case ',':
                out.append("\\,");
                break;
            case ';':
                out.append("\\;");
                break;
            case '\r':
                if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                    plain = ++i + 1;
                out.append("\\n");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\t':
                out.append(c);
                break;
            default:
                refuseControl(field, u);
            }
        }
        if (i < utf8.size()) {
            appendPlain(i);
            plain = i;
            line.foldSome();
        }
    }
    appendPlain(utf8.size());
}

// The card of an entry without one, written straight from the fields' bytes: the same text as
// cardOfEntry(entry).appendTo(out), at a fraction of the cost, as export writes most entries so.
void appendPlainVcard(ByteSink &sink, const Utf8Entry &entry)
{
    const Utf8Value &first = entry[0];
    const Utf8Value &last = entry[1];
    sink.bytes().append("BEGIN:VCARD\r\nVERSION:4.0\r\n");
    {
        FoldingLine line(sink, "FN:");
        appendEscaped(line, first, 0);
        if (hasText(first) && hasText(last))
            line.bytes().append(' ');
        appendEscaped(line, last, 1);
        line.end();
    }
    if (hasText(first) || hasText(last)) {
        FoldingLine line(sink, "N:");
        appendEscaped(line, last, 1);
        line.bytes().append(';');
        appendEscaped(line, first, 0);
        line.bytes().append(";;;");
        line.end();
    }
    if (hasText(entry[2]) || hasText(entry[3]) || hasText(entry[4])) {
        FoldingLine line(sink, "ADR:;;");
        appendEscaped(line, entry[2], 2);
        line.bytes().append(';');
        appendEscaped(line, entry[3], 3);
        line.bytes().append(';');
        appendEscaped(line, entry[4], 4);
        line.bytes().append(";;");
        line.end();
    }
    sink.bytes().append("END:VCARD\r\n");
    sink.drain();
}

} // namespace

void appendVcard(ByteSink &sink, const Utf8Entry &entry, const Card *kept)
{
    if (!kept) {
        appendPlainVcard(sink, entry);
        return;
    }
    for (std::size_t field = 0; field < kFieldCount; ++field) {
        if (!entry[field])
            continue;
        for (const char c : *entry[field]) {
            if (isControl(static_cast<unsigned char>(c)))
                refuseControl(field, static_cast<unsigned char>(c));
        }
    }
    Card card = *kept;
    patchCard(card, valuesOf(entry));
    card.appendTo(sink.bytes());
    sink.drain();
}

void appendVcard(QByteArray &out, const EntryValues &entry, const Card *kept)
{
    std::array<QByteArray, kFieldCount> bytes;
    ByteSink sink(out);
    appendVcard(sink, utf8Of(entry, bytes), kept);
}
