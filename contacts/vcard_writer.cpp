#include "contacts/vcard_writer.h"

#include "base/byte_words.h"
#include "base/failure.h"
#include "contacts/card_fields.h"

#include <algorithm>
#include <array>
#include <cstring>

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

// Whether some byte of `utf8` is one escapeValue escapes or refuses: most values hold none and
// go out as they are.
bool needsEscape(std::string_view utf8)
{
    using namespace byte_words;
    return any(utf8, [](std::uint64_t word) {
        return below(word, 0x20) | equal(word, '\\') | equal(word, ',') | equal(word, ';') | equal(word, 0x7F);
    });
}

// Escapes `utf8` as a vCard value, handing runs of plain bytes and each escape to
// put(data, size). A CR LF pair is one line break; a lone CR is one too.
template <typename Put>
void escapeValue(std::string_view utf8, std::size_t field, const Put &put)
{
    std::size_t plain = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && c != '\\' && c != ',' && c != ';' && c != 0x7F)
            continue;
        put(utf8.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '\\':
            put("\\\\", 2);
            break;
        case ',':
            put("\\,", 2);
            break;
        case ';':
            put("\\;", 2);
            break;
        case '\r':
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                plain = ++i + 1;
            put("\\n", 2);
            break;
        case '\n':
            put("\\n", 2);
            break;
        case '\t':
            put("\t", 1);
            break;
        default:
            refuseControl(field, u);
        }
    }
    put(utf8.data() + plain, utf8.size() - plain);
}

// One content line on its way into the sink, folded as appendFoldedCardLine folds a whole line.
// What is not folded yet stays at the end of the sink's buffer, from start_ on; a short line is
// ended in place, and a long one is folded and handed on while it grows, so that the line of a
// huge value is never held whole.
class FoldingLines {
public:
    explicit FoldingLines(ByteSink &sink)
        : sink_(sink)
    {
    }
    void begin(const char *name)
    {
        start_ = sink_.bytes().size();
        room_ = kCardFoldOctets;
        sink_.bytes().append(name);
    }
    void text(const char *text) { sink_.bytes().append(text); }
    // A long value goes in in pieces, the line folded and handed on after each; a CR LF pair
    // stays in one piece.
    void value(const Utf8Value &value, std::size_t field)
    {
        if (!value)
            return;
        std::string_view rest = *value;
        const auto put = [this](const char *data, std::size_t size) {
            sink_.bytes().append(data, static_cast<qsizetype>(size));
        };
        while (!rest.empty()) {
            std::size_t size = std::min(rest.size(), kPieceBytes);
            if (size < rest.size() && rest[size - 1] == '\r')
                ++size;
            escapeValue(rest.substr(0, size), field, put);
            rest.remove_prefix(size);
            if (!rest.empty() && sink_.bytes().size() - start_ > static_cast<qsizetype>(kPieceBytes))
                fold(false);
        }
    }
    void end() { fold(true); }

private:
    void fold(bool last)
    {
        QByteArray &out = sink_.bytes();
        if (!last || out.size() - start_ > room_) {
            const QByteArray line = out.sliced(start_);
            out.truncate(start_);
            const qsizetype taken = appendFoldedPieces(out, line, room_);
            start_ = out.size();
            out.append(line.constData() + taken, line.size() - taken);
        }
        if (last) {
            out.append("\r\n");
            return;
        }
        start_ -= sink_.drainBefore(start_);
    }

    ByteSink &sink_;
    qsizetype start_ = 0;
    qsizetype room_ = kCardFoldOctets;
};

// The lines of a card whose values are short, written at the end of the sink's buffer through a
// pointer: most cards are, and this costs a fraction of the appends. A line longer than a fold
// marks the card for FoldingLines instead, and finish() takes what was written back.
class ShortLines {
public:
    static constexpr std::size_t kMaxValueBytes = 1024; // the five values together
    // `escaped` tells, field by field, whether the value holds a byte to escape.
    ShortLines(QByteArray &out, std::size_t valueBytes, const std::array<bool, kFieldCount> &escaped)
        : out_(out)
        , start_(out.size())
        , escaped_(escaped)
    {
        // The names come twice (FN and N) and escaping at most doubles a byte, so the card fits
        // with its property names and line ends.
        out.resize(start_ + static_cast<qsizetype>(4 * valueBytes + 256));
        at_ = out.data() + start_;
    }
    void begin(const char *name)
    {
        lineStart_ = at_;
        text(name);
    }
    void text(const char *text) { put(text, std::strlen(text)); }
    void value(const Utf8Value &value, std::size_t field)
    {
        if (!value)
            return;
        if (!escaped_[field])
            put(value->data(), value->size());
        else
            escapeValue(*value, field, [this](const char *data, std::size_t size) { put(data, size); });
    }
    void end()
    {
        tooLong_ = tooLong_ || at_ - lineStart_ > kCardFoldOctets;
        put("\r\n", 2);
    }
    // Keeps the card, or takes it back and says so when a line is too long for it.
    bool finish()
    {
        out_.truncate(tooLong_ ? start_ : at_ - out_.constData());
        return !tooLong_;
    }

private:
    void put(const char *data, std::size_t size)
    {
        if (size > 0) // an empty value may point nowhere, which memcpy must not be given
            std::memcpy(at_, data, size);
        at_ += size;
    }

    QByteArray &out_;
    const qsizetype start_;
    const std::array<bool, kFieldCount> &escaped_;
    char *at_ = nullptr;
    const char *lineStart_ = nullptr;
    bool tooLong_ = false;
};

// The card of an entry without one, written straight from the fields' bytes: the same text as
// cardOfEntry(entry).appendTo(out), at a fraction of the cost, as export writes most entries so.
template <typename Lines>
void writePlainCard(Lines &lines, const Utf8Entry &entry)
{
    const Utf8Value &first = entry[0];
    const Utf8Value &last = entry[1];
    lines.text("BEGIN:VCARD\r\nVERSION:4.0\r\n");
    lines.begin("FN:");
    lines.value(first, 0);
    if (hasText(first) && hasText(last))
        lines.text(" ");
    lines.value(last, 1);
    lines.end();
    if (hasText(first) || hasText(last)) {
        lines.begin("N:");
        lines.value(last, 1);
        lines.text(";");
        lines.value(first, 0);
        lines.text(";;;");
        lines.end();
    }
    if (hasText(entry[2]) || hasText(entry[3]) || hasText(entry[4])) {
        lines.begin("ADR:;;");
        lines.value(entry[2], 2);
        lines.text(";");
        lines.value(entry[3], 3);
        lines.text(";");
        lines.value(entry[4], 4);
        lines.text(";;");
        lines.end();
    }
    lines.text("END:VCARD\r\n");
}

void appendPlainVcard(ByteSink &sink, const Utf8Entry &entry)
{
    std::size_t valueBytes = 0;
    std::array<bool, kFieldCount> escaped{};
    for (std::size_t field = 0; field < kFieldCount; ++field) {
        if (entry[field]) {
            valueBytes += entry[field]->size();
            escaped[field] = needsEscape(*entry[field]);
        }
    }
    if (valueBytes <= ShortLines::kMaxValueBytes) {
        ShortLines lines(sink.bytes(), valueBytes, escaped);
        writePlainCard(lines, entry);
        if (lines.finish()) {
            sink.drain();
            return;
        }
    }
    FoldingLines lines(sink);
    writePlainCard(lines, entry);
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
