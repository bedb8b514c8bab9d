// The five fields a contact shows, in the order of the boxes: their captions and the names of
// the book's columns, a value as a text or Null, and the same values as UTF-8. The card model
// and every reader and writer of contact files speak of them; contacts/field_values.h builds the
// book's entries on them.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

inline constexpr std::size_t kFieldCount = 5;

struct EntryField {
    const char *caption;
    const char *dataField;
};

inline constexpr std::array<EntryField, kFieldCount> kEntryFields{{
    {"First Name", "FirstName"},
    {"Last Name", "LastName"},
    {"Address", "Address"},
    {"City", "City"},
    {"State / Zip", "StateOrProvince"},
}};

// A field's value: a text, or Null (std::nullopt) when the field holds no value.
using FieldValue = std::optional<QString>;
using EntryValues = std::array<FieldValue, kFieldCount>;

// Per entry, the text of the card it came from (card.h), or nothing.
using EntryCards = std::vector<std::optional<QString>>;

// The same values as UTF-8 bytes that decode to them (std::nullopt for Null): what a scan of
// the book hands on without making a QString of each. The bytes live only during the call.
using Utf8Value = std::optional<std::string_view>;
using Utf8Entry = std::array<Utf8Value, kFieldCount>;
// `entry` as UTF-8, the bytes held in `bytes`; and back, decoded as a book's values are.
Utf8Entry utf8Of(const EntryValues &entry, std::array<QByteArray, kFieldCount> &bytes);
EntryValues valuesOf(const Utf8Entry &entry);

// Many entries as UTF-8 at once, for a store of all of them: the values of ASCII alone (most
// values) side by side in one block, copied a character at a time, each other value converted
// on its own; so a large import makes one block, not a string for every value. Each value is
// followed by a NUL, as a QByteArray's is.
struct HeldUtf8 {
    QByteArray block;
    std::vector<QByteArray> others;
};
std::vector<Utf8Entry> utf8Entries(const std::vector<EntryValues> &entries, HeldUtf8 &held);

// Decoding a value kept as UTF-8. A value is shown and kept exactly as stored, a leading U+FEFF
// included, which QString::fromUtf8 would take for a byte order mark and drop.
QString textOfUtf8(const char *bytes, qsizetype size);
inline QString textOfUtf8(const QByteArray &bytes)
{
    return textOfUtf8(bytes.constData(), bytes.size());
}
