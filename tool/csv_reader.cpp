/*
 * Reads a whole CSV file from memory into entries and throws InputError with a line number at the
 * first fault, so no partial result is returned. CsvRecords splits the bytes into records of
 * decoded cells and counts lines as it goes. readCsvEntries takes the first record as the header,
 * settles once which column feeds each field, and maps every row by that choice. One CsvRecords
 * object serves both steps, so the rows go on where the header ended.
 */
#include "tool/csv_reader.h"

#include "tool/charset_text.h"
#include "tool/csv_columns.h"
#include "tool/input_error.h"

#include <array>

namespace {

struct CsvRecord {
    qsizetype line = 0; // where the record begins
    std::vector<QString> cells;
};

class CsvRecords {
public:
    // Refers to the bytes without copying them, so they must outlive this object. A UTF-8 byte
    // order mark is passed over: left in, it would stand before the quote of a quoted first
    // header, and cell() would refuse that quote.
    explicit CsvRecords(const QByteArray &bytes)
        : bytes_(bytes)
        , pos_(bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0)
    {
    }

    // The next record that is not an empty line; false at the end of the file.
    bool next(CsvRecord &record)
    {
        while (pos_ < bytes_.size()) {
            record.line = line_;
            record.cells.clear();
            // Only a line with nothing on it is skipped. A line holding "" or a single space is a
            // record of one cell.
            if (atLineBreak()) {
                skipLineBreak();
                continue;
            }
            for (;;) {
                record.cells.push_back(cell());
                // After a comma another cell is read even where the line or the file ends, so
                // "a,b," gives three cells, the last one empty.
                if (pos_ < bytes_.size() && bytes_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                // cell() stops at a comma, a line break or the end of the bytes, so what stands
                // here is a line break. The last record may lack one.
                if (pos_ < bytes_.size())
                    skipLineBreak();
                return true;
            }
        }
        return false;
    }

private:
    bool atLineBreak() const { return bytes_[pos_] == '\n' || bytes_[pos_] == '\r'; }

    // Expects pos_ on a line break. LF alone and CR LF each count as one line.
    void skipLineBreak()
    {
        if (bytes_[pos_] == '\r') {
            if (pos_ + 1 >= bytes_.size() || bytes_[pos_ + 1] != '\n')
                throw InputError(line_, QStringLiteral("a carriage return stands without its line feed outside "
                                                       "quotes"));
            ++pos_;
        }
        ++pos_;
        ++line_;
    }

    QString cell()
    {
        // A quoted cell may span lines, so an error about the cell as a whole names the line it
        // begins on.
        const qsizetype start = line_;
        QByteArray bytes;
        if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
            ++pos_;
            for (;;) {
                if (pos_ >= bytes_.size())
                    throw InputError(start, QStringLiteral("a quoted cell that begins here is not closed"));
                const char c = bytes_[pos_++];
                if (c == '"') {
                    // A doubled quote is one quote of the text: "a""b" gives a"b. A single one
                    // closes the cell.
                    if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
                        ++pos_;
                        bytes.append('"');
                        continue;
                    }
                    break;
                }
                // A line feed inside quotes belongs to the cell but still counts, or later errors
                // would name too low a line.
                if (c == '\n')
                    ++line_;
                bytes.append(c);
                checkSize(bytes, start);
            }
            if (pos_ < bytes_.size() && bytes_[pos_] != ',' && !atLineBreak())
                throw InputError(line_, QStringLiteral("text follows a closing quote; a quote inside a cell is "
                                                       "written twice"));
        } else {
            const qsizetype begin = pos_;
            while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !atLineBreak()) {
                if (bytes_[pos_] == '"')
                    throw InputError(line_, QStringLiteral("a quote inside a cell that does not begin with one"));
                ++pos_;
            }
            bytes = bytes_.mid(begin, pos_ - begin);
            checkSize(bytes, start);
        }
        // The cell can be split as bytes and decoded afterwards, because commas, quotes and line
        // breaks are ASCII and never occur inside a multi-byte UTF-8 character.
        std::optional<QString> text = decodeUtf8(bytes);
        if (!text)
            throw InputError(start, QStringLiteral("a cell is not valid UTF-8 text"));
        if (text->contains(QChar(u'\0')))
            throw InputError(start, QStringLiteral("a cell holds a NUL character"));
        return *text;
    }

    // The limit is on the bytes before decoding, and a cell of exactly that many passes.
    static void checkSize(const QByteArray &bytes, qsizetype line)
    {
        if (bytes.size() > kMaxCsvCellBytes)
            throw InputError(line, QStringLiteral("a cell is longer than %1 bytes").arg(kMaxCsvCellBytes));
    }

    const QByteArray &bytes_;
    qsizetype pos_;
    qsizetype line_ = 1;
};

} // namespace

CsvEntries readCsvEntries(const QByteArray &bytes)
{
    CsvRecords records(bytes);
    CsvRecord header;
    if (!records.next(header))
        throw InputError(1, QStringLiteral("the file holds no header row naming its columns"));

    // Per field, the column that names it most closely (the first of equally close ones).
    std::array<std::optional<std::size_t>, kFieldCount> columnOf{};
    // Means something only where columnOf[f] is set; the zeros it starts with are no ranks.
    std::array<int, kFieldCount> rankOf{};
    bool anyKnown = false;
    for (std::size_t c = 0; c < header.cells.size(); ++c) {
        const CsvColumn column = csvColumnNamed(header.cells[c]);
        // An ID column makes the header a known one but feeds no field: a file with only that
        // column is read, and each of its entries has empty fields.
        if (column.isId) {
            anyKnown = true;
            continue;
        }
        if (!column.field)
            continue;
        anyKnown = true;
        const std::size_t f = *column.field;
        // With the header "Home Street,Street", column 0 takes field 2 at rank 4, then column 1
        // replaces it at rank 1.
        if (!columnOf[f] || column.rank < rankOf[f]) {
            columnOf[f] = c;
            rankOf[f] = column.rank;
        }
    }
    if (!anyKnown)
        throw InputError(header.line, QStringLiteral("the header row names none of the columns read (such as "
                                                     "FirstName, Last Name, Street, City, State)"));
    CsvEntries read;
    for (std::size_t c = 0; c < header.cells.size(); ++c) {
        // A column that lost its field to a closer or earlier one counts as ignored too: in "Home
        // Street,Street" the first is listed.
        const bool used =
            csvColumnNamed(header.cells[c]).isId
            || std::find(columnOf.begin(), columnOf.end(), std::optional<std::size_t>(c)) != columnOf.end();
        if (!used)
            read.ignoredColumns.append(header.cells[c]);
    }

    CsvRecord record;
    while (records.next(record)) {
        // Equal counts also keep the column indexes below within the row's cells.
        if (record.cells.size() != header.cells.size())
            throw InputError(record.line, QStringLiteral("the row has %1 cells and the header row %2")
                                              .arg(record.cells.size())
                                              .arg(header.cells.size()));
        EntryValues entry;
        for (std::size_t f = 0; f < kFieldCount; ++f)
            entry[f] = columnOf[f] ? record.cells[*columnOf[f]] : QString();
        read.entries.push_back(std::move(entry));
    }
    return read;
}
