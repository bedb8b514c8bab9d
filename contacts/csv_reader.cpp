/*
 * Turns the bytes of a CSV file into contact entries, with a card for a row that holds more than
 * the boxes can show. The text is first converted to UTF-8 and the separator taken from its first
 * line; then a reader cuts it into records. The first record becomes a plan of which column feeds
 * which field, and each later one is laid out by that plan and added to the shared result. Entries
 * and cards are pushed in pairs, so the same index in both lists means the same row.
 */
#include "contacts/csv_reader.h"

#include "contacts/card_fields.h"
#include "contacts/charset_text.h"
#include "contacts/csv_columns.h"
#include "contacts/input_error.h"

#include <array>

namespace {

// The reader clears and refills one of these for each row, so a caller must take what it needs
// before asking for the next.
struct CsvRecord {
    qsizetype line = 0; // where the record begins
    std::vector<QString> cells;
};

// Cuts the text into records, one byte at a time. That is sound in UTF-8, where the bytes of a
// quote, separator or line break never occur inside a longer character. A syntax error is thrown
// from the middle of a record, and the position stays there.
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
            // cell() stops at a separator, a line break or the end of the text. A separator
            // promises another cell, even at the end of the text: "a," gives two cells, the second
            // empty.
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
    // The caller must have checked that pos_ is inside the text.
    bool atLineBreak() const { return bytes_[pos_] == '\n' || bytes_[pos_] == '\r'; }

    // Call it only where atLineBreak() holds. CR LF counts as one line, which keeps the line
    // numbers in error messages in step with the file.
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

    // Takes one cell and leaves pos_ on whatever ended it, without consuming it. At the end of the
    // text it returns an empty cell.
    QString cell()
    {
        // A quoted cell may run over several lines, so errors about the cell as a whole name the
        // line where it began.
        const qsizetype start = line_;
        QByteArray bytes;
        if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
            ++pos_;
            for (;;) {
                if (pos_ >= bytes_.size())
                    throw InputError(start, QStringLiteral("a quoted cell that begins here is not closed"));
                const char c = bytes_[pos_++];
                if (c == '"') {
                    // Two quotes in a row stand for one and the cell goes on; a single one closes
                    // it. So "a ""b""" is read as a "b".
                    if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
                        ++pos_;
                        bytes.append('"');
                        continue;
                    }
                    break;
                }
                // Line breaks inside quotes belong to the cell and do not pass through
                // skipLineBreak(), so they are counted here.
                if (c == '\n')
                    ++line_;
                bytes.append(c);
                // Checked after each byte, so an unclosed quote near the start of a huge file
                // fails at the limit instead of copying the rest of the file.
                checkSize(bytes, start);
            }
            if (pos_ < bytes_.size() && bytes_[pos_] != separator_ && !atLineBreak())
                throw InputError(line_, QStringLiteral("text follows a closing quote; a quote inside a cell is "
                                                       "written twice"));
        } else {
            const qsizetype begin = pos_;
            // A quote in a cell that does not begin with one is a character of it, as
            // spreadsheets take it (a coordinate such as 37°36'37.8"N).
            while (pos_ < bytes_.size() && bytes_[pos_] != separator_ && !atLineBreak())
                ++pos_;
            bytes = bytes_.mid(begin, pos_ - begin);
            checkSize(bytes, start);
        }
        std::optional<QString> text = decodeUtf8(bytes);
        if (!text)
            throw InputError(start, QStringLiteral("a cell is not valid UTF-8 text"));
        // NUL is valid in UTF-8, so it needs a test of its own.
        if (text->contains(QChar(u'\0')))
            throw InputError(start, QStringLiteral("a cell holds a NUL character"));
        return *text;
    }

    // The limit counts UTF-8 bytes with doubled quotes already made single. A cell of exactly the
    // limit passes.
    static void checkSize(const QByteArray &bytes, qsizetype line)
    {
        if (bytes.size() > kMaxCsvCellBytes)
            throw InputError(line, QStringLiteral("a cell is longer than %1 bytes").arg(kMaxCsvCellBytes));
    }

    // Not a copy: the bytes must outlive the reader.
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
    // A doubled quote flips this twice and so leaves it as it was. Line breaks inside a quoted
    // header name do not end the count.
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
    // A tie with the comma goes to the comma, and one between semicolon and tab to the semicolon.
    // "Name;Street, No;City" has two semicolons and one comma, so the semicolon wins.
    if (semicolons > commas && semicolons >= tabs)
        return ';';
    if (tabs > commas && tabs > semicolons)
        return '\t';
    return ',';
}

// The columns of one address: street, extended part, locality, region, postal code, country.
enum AddressPart { kStreet, kExtended, kLocality, kRegion, kPostalCode, kCountry, kAddressParts };
using AddressColumns = std::array<std::optional<std::size_t>, kAddressParts>;
// Must match the values of CsvColumn::AddressSet, which planOf() casts to an index into these
// sets.
constexpr std::size_t kAddressSets = 3; // home, business, other: the order they are shown in

// The numbers are positions in kEntryFields. First and last name (0 and 1) give nothing here, and
// planOf() then takes them as names.
std::optional<AddressPart> addressPartOf(const CsvColumn &column)
{
    switch (column.kind) {
    case CsvColumn::Kind::Field:
        if (*column.field == 2)
            return kStreet;
        if (*column.field == 3)
            return kLocality;
        if (*column.field == 4)
            return kRegion;
        return std::nullopt;
    case CsvColumn::Kind::Extended:
        return kExtended;
    case CsvColumn::Kind::PostalCode:
        return kPostalCode;
    case CsvColumn::Kind::Country:
        return kCountry;
    default:
        return std::nullopt;
    }
}

// Holds column numbers, not texts, so one plan serves all rows. An empty slot means that no header
// named that thing.
struct ColumnPlan {
    std::vector<CsvColumn> columns;
    std::array<std::optional<std::size_t>, 2> nameColumn{}; // first and last name
    std::array<AddressColumns, kAddressSets> addresses{};
    std::optional<std::size_t> displayName, org;

    // True for a column the boxes show, for one row or another (a country goes into the card).
    bool shownInFields(std::size_t c) const
    {
        if (nameColumn[0] == c || nameColumn[1] == c)
            return true;
        // The search stops before kCountry, so the country must stay the last part in AddressPart,
        // and a part added for the boxes must go before it.
        return std::any_of(addresses.begin(), addresses.end(), [c](const AddressColumns &address) {
            return std::find(address.begin(), address.begin() + kCountry, std::optional<std::size_t>(c))
                   != address.begin() + kCountry;
        });
    }
    bool isCountry(std::size_t c) const
    {
        return std::any_of(addresses.begin(), addresses.end(),
                           [c](const AddressColumns &address) { return address[kCountry] == c; });
    }
};

// Per field and part, the column that names it most closely (the first of equally close ones).
ColumnPlan planOf(const CsvRecord &header)
{
    ColumnPlan plan;
    std::array<int, 2> nameRank{};
    std::array<std::array<int, kAddressParts>, kAddressSets> partRank{};
    // The strict comparison keeps the first of equally close columns. A column that loses its
    // place is in no slot, so its cells later go into the card as an X- property. The rank is read
    // only once the slot is filled, so its starting zero does not matter.
    auto closest = [](std::optional<std::size_t> &slot, int &slotRank, std::size_t c, int rank) {
        if (!slot || rank < slotRank) {
            slot = c;
            slotRank = rank;
        }
    };
    for (std::size_t c = 0; c < header.cells.size(); ++c) {
        const CsvColumn column = csvColumnNamed(header.cells[c]);
        plan.columns.push_back(column);
        if (const std::optional<AddressPart> part = addressPartOf(column)) {
            const auto set = static_cast<std::size_t>(column.address);
            closest(plan.addresses[set][*part], partRank[set][*part], c, column.rank);
        } else if (column.kind == CsvColumn::Kind::Field) {
            // Only fields 0 and 1 reach this, as addressPartOf() has taken 2 to 4; nameColumn has
            // room for just these two.
            closest(plan.nameColumn[*column.field], nameRank[*column.field], c, column.rank);
        } else if (column.kind == CsvColumn::Kind::DisplayName && !plan.displayName) {
            plan.displayName = c;
        } else if (column.kind == CsvColumn::Kind::Org && !plan.org) {
            plan.org = c;
        }
    }
    return plan;
}

// A missing column and a row that ends early both give the empty text, so callers need no check of
// their own.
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

// Keeps references to the header and the result, so both must outlive it.
class RowReader {
public:
    RowReader(const CsvRecord &header, ContactsRead &read)
        : header_(header)
        , plan_(planOf(header))
        , read_(read)
    {
    }

    // An ID column or one of the five fields is enough. A header of phones, e-mails or display
    // names alone is not.
    bool knowsAnyColumn() const
    {
        return std::any_of(plan_.columns.begin(), plan_.columns.end(), [](const CsvColumn &column) {
            return column.kind == CsvColumn::Kind::Field || column.kind == CsvColumn::Kind::Id;
        });
    }

    // Countries are among these names, since they go into the card; our own ID column is left out
    // because it is not kept anywhere.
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
        // Extra cells are judged before anything is counted or pushed, so a row refused here
        // leaves no trace in the result. Cutting the row to the header's width also keeps the
        // column lookups in needsCard() in range.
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
        // The parts of each address in the row; the boxes show the first with any part.
        std::array<std::array<QString, kAddressParts>, kAddressSets> parts;
        std::optional<std::size_t> shown;
        int addressesInRow = 0;
        for (std::size_t set = 0; set < kAddressSets; ++set) {
            for (std::size_t p = 0; p < kAddressParts; ++p)
                parts[set][p] = cellAt(record, plan_.addresses[set][p]);
            if (std::any_of(parts[set].begin(), parts[set].end(),
                            [](const QString &part) { return !part.isEmpty(); })) {
                ++addressesInRow;
                if (!shown)
                    shown = set;
            }
        }
        // When no address has any part, the first set stands in; it is all empty, so the boxes
        // stay empty.
        const std::array<QString, kAddressParts> &address = parts[shown.value_or(0)];
        EntryValues entry;
        entry[0] = cellAt(record, plan_.nameColumn[0]);
        entry[1] = cellAt(record, plan_.nameColumn[1]);
        entry[2] = joinedTexts({address[kExtended], address[kStreet]}, u", ");
        entry[3] = address[kLocality];
        entry[4] = joinedTexts({address[kRegion], address[kPostalCode]}, u" ");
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

        // Two addresses need a card even when every filled column is one the boxes can show,
        // because a row's boxes show just one of them.
        if (!needsCard(record) && addressesInRow <= 1) {
            read_.entries.push_back(std::move(entry));
            read_.cards.push_back(std::nullopt);
            return;
        }
        // The card holds the fields as cardOfEntry writes them, and what the boxes do not show.
        EntryValues base = entry;
        // Here the first name was borrowed from the display name or the organisation. The card
        // must not state it as a real first name, so it goes in as FN alone. With only the
        // organisation "Acme", the box shows Acme, and the card gets FN and ORG but no first name.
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
        // The address cardOfEntry wrote has the joined texts of the boxes. Once there is an
        // extended part, postal code, country or second address, it is replaced by one that keeps
        // the parts apart.
        if (shown
            && (addressesInRow > 1 || !address[kExtended].isEmpty() || !address[kPostalCode].isEmpty()
                || !address[kCountry].isEmpty())) {
            // Each address of the row, the one shown first; their kinds said when there are several.
            std::erase_if(card.properties, [](const CardProperty &p) { return p.is(u"ADR"); });
            std::array<std::size_t, kAddressSets> order{*shown, 0, 0};
            for (std::size_t set = 0, i = 1; set < kAddressSets; ++set) {
                if (set != *shown)
                    order[i++] = set;
            }
            for (const std::size_t set : order) {
                const std::array<QString, kAddressParts> &a = parts[set];
                if (std::all_of(a.begin(), a.end(), [](const QString &part) { return part.isEmpty(); }))
                    continue;
                QStringList components;
                // ADR has seven components in fixed order, the first a post office box, which no
                // column fills. Each is escaped before joining, so a semicolon in a street cannot
                // pass for a divider. Street "12 Main St", city "Springfield" and code "01101"
                // give ";;12 Main St;Springfield;;01101;".
                for (const QString &part :
                     {QString(), a[kExtended], a[kStreet], a[kLocality], a[kRegion], a[kPostalCode], a[kCountry]})
                    components.append(escapedCardText(part));
                CardProperty adr{{}, QStringLiteral("ADR"), {}, components.join(u';')};
                if (addressesInRow > 1 && set != static_cast<std::size_t>(CsvColumn::AddressSet::Other))
                    adr.params.push_back(
                        {QStringLiteral("TYPE"),
                         {set == static_cast<std::size_t>(CsvColumn::AddressSet::Home) ? QStringLiteral("home")
                                                                                       : QStringLiteral("work")}});
                card.properties.push_back(std::move(adr));
            }
            more = true;
        }
        for (std::size_t c = 0; c < width && c < record.cells.size(); ++c) {
            const QString &cell = record.cells[c];
            // These cells are already in the card, as name, ADR or FN; adding them again would
            // double them. An organisation is not skipped, even when it served as the first name.
            if (cell.isEmpty() || plan_.shownInFields(c) || plan_.isCountry(c) || plan_.displayName == c)
                continue;
            const CsvColumn &column = plan_.columns[c];
            switch (column.kind) {
            case CsvColumn::Kind::Id:
                // Goes on to the next column, not just out of the switch, so an ID is neither
                // counted nor a reason for a card.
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
        // A row can pass needsCard() and still get none, for instance when its display name equals
        // the FN made from its first and last name.
        read_.cards.push_back(more ? std::optional<QString>(card.text()) : std::nullopt);
    }

private:
    // True when a cell no box shows has text: only then may the row need a card.
    bool needsCard(const CsvRecord &record) const
    {
        // Extended parts and postal codes count here although a box shows them, because the box
        // joins them with other text and only the card keeps them separate.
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
    // Only add() is inside the try. An error from next() ends the import even with skipBad, since
    // the reader stopped inside a record and has no sure place to resume.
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
    // The result does not carry the header, so the text is converted again and its first record
    // read once more to name the columns. The RowReader made here adds no rows, so it does not
    // matter that the entries have been moved out.
    const QByteArray text = utf8OfFile(bytes, {}, read.report.charset);
    CsvRecords records(text, separatorOf(text));
    CsvRecord header;
    if (records.next(header))
        entries.ignoredColumns = RowReader(header, read).columnsOutsideFields();
    return entries;
}
