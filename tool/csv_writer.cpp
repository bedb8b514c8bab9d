#include "tool/csv_writer.h"

namespace {

void appendCell(QByteArray &out, const QByteArray &cell)
{
    bool quote = false;
    for (const char c : cell) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out.append(cell);
        return;
    }
    out.append('"');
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

void appendCsvRow(QByteArray &out, qint64 id, const EntryValues &entry)
{
    out.append(QByteArray::number(id));
    for (const FieldValue &value : entry) {
        out.append(',');
        if (value)
            appendCell(out, value->toUtf8());
    }
    out.append("\r\n");
}
