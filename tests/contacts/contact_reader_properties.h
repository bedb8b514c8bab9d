// What must hold for the contact readers on any input whatsoever, shared by the bounded random
// test and the libFuzzer targets: each reader gives entries or an InputError naming a line of
// the input, nothing else; and what it gives, written out by our writer, reads back the same,
// each kept card whole.
#pragma once

#include "contacts/card_file_reader.h"
#include "contacts/csv_reader.h"
#include "contacts/csv_writer.h"
#include "contacts/input_error.h"
#include "contacts/vcard_reader.h"
#include "contacts/vcard_writer.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace contact_properties {

// Lines end with LF, CR LF or CR alone (which vCard readers take as a line end too).
inline qsizetype lineCount(const QByteArray &bytes)
{
    return bytes.count('\n') + bytes.count('\r') - bytes.count("\r\n") + 1;
}

inline std::optional<std::string> badLine(const InputError &error, const QByteArray &bytes)
{
    if (error.line() < 1 || error.line() > lineCount(bytes))
        return "an error names line " + std::to_string(error.line()) + ", outside the input";
    if (error.reason().isEmpty())
        return "an error without a reason";
    return std::nullopt;
}

} // namespace contact_properties

inline std::optional<std::string> vcardReaderViolation(const QByteArray &bytes)
{
    std::vector<EntryValues> read;
    try {
        read = readVcards(bytes);
    } catch (const InputError &error) {
        return contact_properties::badLine(error, bytes);
    }
    QByteArray written;
    for (const EntryValues &entry : read) {
        for (const FieldValue &value : entry) {
            if (!value)
                return "a vCard field read as Null";
        }
        try {
            appendVcard(written, entry);
        } catch (const std::exception &) {
            return "an entry read that cannot be written back";
        }
    }
    try {
        if (readVcards(written) != read)
            return "what was read does not read back after writing: " + written.toHex().toStdString();
    } catch (const InputError &error) {
        return "what the writer wrote is refused: " + error.reason().toStdString();
    }
    return std::nullopt;
}

inline std::optional<std::string> csvReaderViolation(const QByteArray &bytes)
{
    CsvEntries read;
    try {
        read = readCsvEntries(bytes);
    } catch (const InputError &error) {
        return contact_properties::badLine(error, bytes);
    }
    QByteArray written;
    appendCsvHeader(written);
    qint64 id = 0;
    for (const EntryValues &entry : read.entries)
        appendCsvRow(written, ++id, entry);
    try {
        const CsvEntries again = readCsvEntries(written);
        if (again.entries != read.entries || !again.ignoredColumns.isEmpty())
            return "what was read does not read back after writing: " + written.toHex().toStdString();
    } catch (const InputError &error) {
        return "what the writer wrote is refused: " + error.reason().toStdString();
    }
    return std::nullopt;
}

// vCard, jCard and xCard alike, the code-page path too: every card kept parses as the book
// keeps it, and exported (the card with its fields) reads back as the same entry and card.
inline std::optional<std::string> cardReaderViolation(const QByteArray &bytes)
{
    ContactsRead read;
    try {
        read = readCardFile(bytes, {});
    } catch (const InputError &error) {
        return contact_properties::badLine(error, bytes);
    }
    if (read.cards.size() != read.entries.size())
        return "entries and cards differ in number";
    QByteArray written;
    for (std::size_t i = 0; i < read.entries.size(); ++i) {
        std::optional<Card> card;
        if (read.cards[i]) {
            card = Card::parse(*read.cards[i]);
            if (!card)
                return "a kept card does not parse: " + read.cards[i]->toStdString();
        }
        try {
            appendVcard(written, read.entries[i], card ? &*card : nullptr);
        } catch (const std::exception &) {
            return "an entry read that cannot be written back";
        }
    }
    try {
        const ContactsRead again = readVcardFile(written, {});
        if (again.entries != read.entries)
            return "the entries do not read back after writing: " + written.toHex().toStdString();
        if (again.cards != read.cards)
            return "the cards do not read back after writing: " + written.toHex().toStdString();
    } catch (const InputError &error) {
        return "what the writer wrote is refused: " + error.reason().toStdString();
    }
    return std::nullopt;
}
