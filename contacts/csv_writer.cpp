#include "contacts/csv_writer.h"

#include "base/byte_words.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace {

// A long cell goes in pieces, each handed on as it is made.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;
// An ID's digits and sign at most.
constexpr std::size_t kIdBytes = 20;

bool needsQuotes(std::string_view cell)
{
    using namespace byte_words;
    return any(cell, [](std::uint64_t word) {
        return equal(word, ',') | equal(word, '"') | equal(word, '\r') | equal(word, '\n');
    });
}

// The most bytes a piece of a cell takes written: each quote doubled.
std::size_t roomFor(std::string_view piece)
{
    return 2 * piece.size();
}

// Writes `piece` at `at`, its quotes doubled when the cell is `quoted`; returns its end.
char *putPiece(char *at, std::string_view piece, bool quoted)
{
    if (!quoted) {
        if (!piece.empty()) // an empty view may point nowhere, which memcpy must not be given
            std::memcpy(at, piece.data(), piece.size());
        return at + piece.size();
    }
    for (const char c : piece) {
        if (c == '"')
            *at++ = '"';
        *at++ = c;
    }
    return at;
}

// Lets `write` put at most `room` bytes at the end of `out` through a pointer, which costs a
// fraction of appending them one by one; `write` returns the end of what it put.
template <typename Write>
void appendWritten(QByteArray &out, std::size_t room, const Write &write)
{
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(room));
    const char *end = write(out.data() + start);
    out.truncate(end - out.constData());
}

// Writes a short cell at `at`, in quotes when it must be; returns its end.
char *putCell(char *at, std::string_view cell)
{
    const bool quoted = needsQuotes(cell);
    if (quoted)
        *at++ = '"';
    at = putPiece(at, cell, quoted);
    if (quoted)
        *at++ = '"';
    return at;
}

// A cell too long for one go, in pieces handed on as they are made.
void appendLongCell(ByteSink &sink, std::string_view cell)
{
    QByteArray &out = sink.bytes();
    const bool quoted = needsQuotes(cell);
    if (quoted)
        out.append('"');
    for (std::size_t pos = 0; pos < cell.size(); pos += kPieceBytes) {
        const std::string_view piece = cell.substr(pos, kPieceBytes);
        appendWritten(out, roomFor(piece), [&](char *at) { return putPiece(at, piece, quoted); });
        sink.drain();
    }
    if (quoted)
        out.append('"');
}

} // namespace

void appendCsvHeader(QByteArray &out)
{
    out.append("ID");
    for (const EntryField &field : kEntryFields) {
        out.append(',');
        out.append(field.dataField);
    }
    out.append("\r\n");
}

void appendCsvRow(ByteSink &sink, qint64 id, const Utf8Entry &entry)
{
    QByteArray &out = sink.bytes();
    const auto putId = [id](char *at) { return std::to_chars(at, at + kIdBytes, id).ptr; };
    const auto isLong = [](const Utf8Value &value) { return value && value->size() > kPieceBytes; };
    if (std::none_of(entry.begin(), entry.end(), isLong)) {
        // Most rows are short: the whole row is written in one go.
        std::size_t room = kIdBytes + kFieldCount + 2; // the ID, the commas and the line end
        for (const Utf8Value &value : entry)
            room += value ? roomFor(*value) + 2 : 0; // with its quotes
        appendWritten(out, room, [&](char *at) {
            at = putId(at);
            for (const Utf8Value &value : entry) {
                *at++ = ',';
                if (value)
                    at = putCell(at, *value);
            }
            *at++ = '\r';
            *at++ = '\n';
            return at;
        });
    } else {
        appendWritten(out, kIdBytes, putId);
        for (const Utf8Value &value : entry) {
            out.append(',');
            if (isLong(value))
                appendLongCell(sink, *value);
            else if (value)
                appendWritten(out, roomFor(*value) + 2, [&value](char *at) { return putCell(at, *value); });
        }
        out.append("\r\n");
    }
    sink.drain();
}

void appendCsvRow(QByteArray &out, qint64 id, const EntryValues &entry)
{
    std::array<QByteArray, kFieldCount> bytes;
    ByteSink sink(out);
    appendCsvRow(sink, id, utf8Of(entry, bytes));
}
