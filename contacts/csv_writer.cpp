#include "contacts/csv_writer.h"

#include <algorithm>

namespace {

// A long cell goes in pieces, each handed on as it is made.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;

void appendCell(ByteSink &sink, std::string_view cell)
{
    QByteArray &out = sink.bytes();
    const bool quote =
        std::any_of(cell.begin(), cell.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    if (quote)
        out.append('"');
    for (std::size_t pos = 0; pos < cell.size(); pos += kPieceBytes) {
        const std::string_view piece = cell.substr(pos, kPieceBytes);
        if (!quote) {
            out.append(piece.data(), static_cast<qsizetype>(piece.size()));
        } else {
            for (const char c : piece) {
                if (c == '"')
                    out.append('"');
                out.append(c);
            }
        }
        if (cell.size() > kPieceBytes)
            sink.drain();
    }
    if (quote)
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
    out.append(QByteArray::number(id));
    for (const Utf8Value &value : entry) {
        out.append(',');
        if (value)
            appendCell(sink, *value);
    }
    out.append("\r\n");
    sink.drain();
}

void appendCsvRow(QByteArray &out, qint64 id, const EntryValues &entry)
{
    std::array<QByteArray, kFieldCount> bytes;
    ByteSink sink(out);
    appendCsvRow(sink, id, utf8Of(entry, bytes));
}
