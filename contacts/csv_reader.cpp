#include "contacts/csv_reader.h"

#include "contacts/card_fields.h"
#include "contacts/charset_text.h"
#include "contacts/csv_columns.h"
#include "contacts/input_error.h"

#include <array>

namespace {

struct CsvRecord {
    qsizetype line = 0; // where the record begins
    std::vector<QString> cells;
};

class CsvRecords {
public:
    CsvRecords(const QByteArray &bytes, char separator)
        : bytes_(bytes)
        , separator_(separator)
    {
    }

    // The next record that is not an empty line; false at the end of the file.
    bool next(CsvRecord &record)
    {
        while (pos_ < bytes_.size()) {
            record.line = line_;
            record.cells.clear();
            if (atLineBreak()) {
                skipLineBreak();
                continue;
            }
            for (;;) {
                record.cells.push_back(cell());
                if (pos_ < bytes_.size() && bytes_[pos_] == separator_) {
                    ++pos_;
                    continue;
                }
                if (pos_ < bytes_.size())
                    skipLineBreak();
                return true;
            }
        }
        return false;
    }

private:
    bool atLineBreak() const { return bytes_[pos_] == '\n' || bytes_[pos_] == '\r'; }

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
        const qsizetype start = line_;
        QByteArray bytes;
        if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
            ++pos_;
            for (;;) {
                if (pos_ >= bytes_.size())
                    throw InputError(start, QStringLiteral("a quoted cell that begins here is not closed"));
                const char c = bytes_[pos_++];
                if (c == '"') {
                    if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
                        ++pos_;
                        bytes.append('"');
                        continue;
                    }
                    break;
                }
                if (c == '\n')
                    ++line_;
                bytes.append(c);
                checkSize(bytes, start);
            }
            if (pos_ < bytes_.size() && bytes_[pos_] != separator_ && !atLineBreak())
                throw InputError(line_, QStringLiteral("text follows a closing quote; a quote inside a cell is "
                                                       "written twice"));
        } else {
            const qsizetype begin = pos_;
            while (pos_ < bytes_.size() && bytes_[pos_] != separator_ && !atLineBreak()) {
                if (bytes_[pos_] == '"')
                    throw InputError(line_, QStringLiteral("a quote inside a cell that does not begin with one"));
                ++pos_;
            }
            bytes = bytes_.mid(begin, pos_ - begin);
            checkSize(bytes, start);
        }
        std::optional<QString> text = decodeUtf8(bytes);
        if (!text)
            throw InputError(start, QStringLiteral("a cell is not valid UTF-8 text"));
        if (text->contains(QChar(u'\0')))
            throw InputError(start, QStringLiteral("a cell holds a NUL character"));
        return *text;
    }

    static void checkSize(const QByteArray &bytes, qsizetype line)
    {
        if (bytes.size() > kMaxCsvCellBytes)
            throw InputError(line, QStringLiteral("a cell is longer than %1 bytes").arg(kMaxCsvCellBytes));
    }

    const QByteArray &bytes_;
    char separator_;
    qsizetype pos_ = 0;
    qsizetype line_ = 1;
};

// The separator of the header row: the one of ",", ";" and tab it holds most often outside
// quotes (a comma when it holds none).
char separatorOf(const QByteArray &bytes)
{
    int commas = 0;
    int semicolons = 0;
    int tabs = 0;
    bool quoted = false;
    for (const char c : bytes) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted && c == ',')
            ++commas;
        else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == '\t')
            ++tabs;
    }
    if (semicolons > commas && semicolons >= tabs)
        return ';';
    if (tabs > commas && tabs > semicolons)
        return '\t';
    return ',';
}

struct ColumnPlan {
    std::vector<CsvColumn> columns;
    std::array<std::optional<std::size_t>, kFieldCount> fieldColumn{};
    std::optional<std::size_t> extended, postalCode, country, displayName, org;

    bool shownInFields(std::size_t c) const
    {
        return std::find(fieldColumn.begin(), fieldColumn.end(), std::optional<std::size_t>(c)) != fieldColumn.end()
               || extended == c || postalCode == c;
    }
};

// Per field and part, the column that names it most closely (the first of equally close ones).
ColumnPlan planOf(const CsvRecord &header)
{
    ColumnPlan plan;
    std::array<int, kFieldCount> rankOf{};
    auto closest = [&](std::optional<std::size_t> &slot, std::size_t c) {
        if (!slot)
            slot = c;
    };
    for (std::size_t c = 0; c < header.cells.size(); ++c) {
        const CsvColumn column = csvColumnNamed(header.cells[c]);
        plan.columns.push_back(column);
        switch (column.kind) {
        case CsvColumn::Kind::Field: {
            const std::size_t f = *column.field;
            if (!plan.fieldColumn[f] || column.rank < rankOf[f]) {
                plan.fieldColumn[f] = c;
                rankOf[f] = column.rank;
            }
            break;
        }
        case CsvColumn::Kind::Extended:
            closest(plan.extended, c);
            break;
        case CsvColumn::Kind::PostalCode:
            closest(plan.postalCode, c);
            break;
        case CsvColumn::Kind::Country:
            closest(plan.country, c);
            break;
        case CsvColumn::Kind::DisplayName:
            closest(plan.displayName, c);
            break;
        case CsvColumn::Kind::Org:
            closest(plan.org, c);
            break;
        default:
            break;
        }
    }
    return plan;
}

QString cellAt(const CsvRecord &record, std::optional<std::size_t> column)
{
    return column && *column < record.cells.size() ? record.cells[*column] : QString();
}

CardProperty cardProperty(const QString &name, const QString &value, const QString &type = {})
{
    CardProperty property;
    property.name = name;
    if (!type.isEmpty())
        property.params.push_back({QStringLiteral("TYPE"), {type}});
    property.value = escapedCardText(value);
    return property;
}

class RowReader {
public:
    RowReader(const CsvRecord &header, ContactsRead &read)
        : header_(header)
        , plan_(planOf(header))
        , read_(read)
    {
    }

    bool knowsAnyColumn() const
    {
        return std::any_of(plan_.columns.begin(), plan_.columns.end(), [](const CsvColumn &column) {
            return column.kind == CsvColumn::Kind::Field || column.kind == CsvColumn::Kind::Id;
        });
    }

    QStringList columnsOutsideFields() const
    {
        QStringList names;
        for (std::size_t c = 0; c < plan_.columns.size(); ++c) {
            if (plan_.columns[c].kind != CsvColumn::Kind::Id && !plan_.shownInFields(c))
                names.append(header_.cells[c]);
        }
        return names;
    }

    void add(CsvRecord &record)
    {
        const std::size_t width = header_.cells.size();
        if (record.cells.size() > width) {
            const bool emptyPast = std::all_of(record.cells.begin() + static_cast<std::ptrdiff_t>(width),
                                               record.cells.end(), [](const QString &cell) { return cell.isEmpty(); });
            if (!emptyPast)
                throw InputError(record.line, QStringLiteral("the row has %1 cells and the header row %2, and the "
                                                             "cells past the header's are not empty")
                                                  .arg(record.cells.size())
                                                  .arg(width));
            record.cells.resize(width);
        }
        EntryValues entry;
        for (std::size_t f = 0; f < kFieldCount; ++f)
            entry[f] = cellAt(record, plan_.fieldColumn[f]);
        const QString extended = cellAt(record, plan_.extended);
        const QString region = *entry[4];
        const QString postalCode = cellAt(record, plan_.postalCode);
        const QString street = *entry[2];
        entry[2] = joinedTexts({extended, street}, u", ");
        entry[4] = joinedTexts({region, postalCode}, u" ");
        const QString displayName = cellAt(record, plan_.displayName);
        const QString org = cellAt(record, plan_.org);
        const bool named = !entry[0]->isEmpty() || !entry[1]->isEmpty();
        if (!named) {
            QString name;
            nameWithoutN(displayName, org, name);
            entry[0] = name;
        }
        if (named || !entry[0]->isEmpty())
            ++read_.report.namesFromColumns;
        if (!entry[2]->isEmpty() || !entry[3]->isEmpty() || !entry[4]->isEmpty())
            ++read_.report.addressesFromColumns;

        if (!needsCard(record)) {
            read_.entries.push_back(std::move(entry));
            read_.cards.push_back(std::nullopt);
            return;
        }
        // The card holds the fields as cardOfEntry writes them, and what the boxes do not show.
        EntryValues base = entry;
        if (!named)
            base[0] = QString();
        Card card = cardOfEntry(base);
        bool more = false;
        const QString fn = !displayName.isEmpty() ? displayName
                           : named                ? cardText(card.first(u"FN")->value)
                                                  : *entry[0];
        if (cardText(card.first(u"FN")->value) != fn) {
            card.first(u"FN")->value = escapedCardText(fn);
            more = true;
        }
        const QString country = cellAt(record, plan_.country);
        if (!extended.isEmpty() || !postalCode.isEmpty() || !country.isEmpty()) {
            std::erase_if(card.properties, [](const CardProperty &p) { return p.is(u"ADR"); });
            QStringList parts;
            for (const QString &part : {QString(), extended, street, *entry[3], region, postalCode, country})
                parts.append(escapedCardText(part));
            card.properties.push_back({{}, QStringLiteral("ADR"), {}, parts.join(u';')});
            more = true;
        }
        for (std::size_t c = 0; c < width && c < record.cells.size(); ++c) {
            const QString &cell = record.cells[c];
            if (cell.isEmpty() || plan_.shownInFields(c) || plan_.country == c || plan_.displayName == c)
                continue;
            const CsvColumn &column = plan_.columns[c];
            switch (column.kind) {
            case CsvColumn::Kind::Id:
                continue;
            case CsvColumn::Kind::Org:
                card.properties.push_back(cardProperty(QStringLiteral("ORG"), cell));
                break;
            case CsvColumn::Kind::Phone:
                card.properties.push_back(cardProperty(QStringLiteral("TEL"), cell, column.type));
                break;
            case CsvColumn::Kind::Email:
                card.properties.push_back(cardProperty(QStringLiteral("EMAIL"), cell, column.type));
                break;
            case CsvColumn::Kind::Note:
                card.properties.push_back(cardProperty(QStringLiteral("NOTE"), cell));
                break;
            default:
                card.properties.push_back(cardProperty(csvOtherPropertyName(header_.cells[c]), cell));
                break;
            }
            ++read_.report.kept[card.properties.back().name];
            more = true;
        }
        read_.entries.push_back(std::move(entry));
        read_.cards.push_back(more ? std::optional<QString>(card.text()) : std::nullopt);
    }

private:
    // True when a cell no box shows has text: only then may the row need a card.
    bool needsCard(const CsvRecord &record) const
    {
        for (std::size_t c = 0; c < record.cells.size(); ++c) {
            if (!record.cells[c].isEmpty() && plan_.columns[c].kind != CsvColumn::Kind::Id
                && (plan_.columns[c].kind != CsvColumn::Kind::Field || !plan_.shownInFields(c)))
                return true;
        }
        return false;
    }

    const CsvRecord &header_;
    ColumnPlan plan_;
    ContactsRead &read_;
};

} // namespace

ContactsRead readCsvFile(const QByteArray &file, const ReadOptions &options)
{
    ContactsRead read;
    const QByteArray bytes = utf8OfFile(file, options.charset, read.report.charset);
    CsvRecords records(bytes, separatorOf(bytes));
    CsvRecord header;
    if (!records.next(header))
        throw InputError(1, QStringLiteral("the file holds no header row naming its columns"));
    RowReader rows(header, read);
    if (!rows.knowsAnyColumn())
        throw InputError(header.line, QStringLiteral("the header row names none of the columns read (such as "
                                                     "FirstName, Last Name, Street, City, State)"));
    CsvRecord record;
    while (records.next(record)) {
        try {
            rows.add(record);
        } catch (const InputError &error) {
            if (!options.skipBad)
                throw;
            read.report.skipped.push_back({error.line(), error.reason()});
        }
    }
    return read;
}

CsvEntries readCsvEntries(const QByteArray &bytes)
{
    ContactsRead read = readCsvFile(bytes, {});
    CsvEntries entries;
    entries.entries = std::move(read.entries);
    const QByteArray text = utf8OfFile(bytes, {}, read.report.charset);
    CsvRecords records(text, separatorOf(text));
    CsvRecord header;
    if (records.next(header))
        entries.ignoredColumns = RowReader(header, read).columnsOutsideFields();
    return entries;
}
