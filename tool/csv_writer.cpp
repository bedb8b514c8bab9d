/*
 * Builds CSV text in the caller's buffer: a header of ID and the field names, then rows that start
 * with the entry's id, with a cell quoted only when its characters call for it.
 */
#include "tool/csv_writer.h"

namespace {

void appendCell(QByteArray &out, std::string_view cell)
{
    bool quote = false;
    for (const char c : cell) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out.append(cell.data(), static_cast<qsizetype>(cell.size()));
        return;
    }
    out.append('"');
    // A quote inside the cell is doubled: say "hi" goes out as "say ""hi""".
    for (const char c : cell) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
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

void appendCsvRow(QByteArray &out, qint64 id, const Utf8Entry &entry)
{
    out.append(QByteArray::number(id));
    for (const Utf8Value &value : entry) {
        out.append(',');
        // A missing value still has its comma, so later cells stay under their headers.
        if (value)
            appendCell(out, *value);
    }
    out.append("\r\n");
}

void appendCsvRow(QByteArray &out, qint64 id, const EntryValues &entry)
{
    std::array<QByteArray, kFieldCount> bytes;
    appendCsvRow(out, id, utf8Of(entry, bytes));
}
