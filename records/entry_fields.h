// The five fields of an entry: index, caption of its label and the field it is bound to.
// Captions and field names never change while the program runs.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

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

// The same values as UTF-8 bytes that decode to them (std::nullopt for Null): what a scan of
// the book hands on without making a QString of each. The bytes live only during the call.
using Utf8Value = std::optional<std::string_view>;
using Utf8Entry = std::array<Utf8Value, kFieldCount>;
// Takes each entry of a scan with the ID the book stores for it.
using EntryScan = std::function<void(std::int64_t id, const Utf8Entry &entry)>;
// `entry` as UTF-8, the bytes held in `bytes`; and back, decoded as a book's values are.
Utf8Entry utf8Of(const EntryValues &entry, std::array<QByteArray, kFieldCount> &bytes);
EntryValues valuesOf(const Utf8Entry &entry);

// What a box needs of a value: the value itself, or for a long one only its start (at least
// kValueStartUnits UTF-16 units of it), and in either case its whole length in UTF-16 units.
inline constexpr qsizetype kValueStartUnits = 10001;
struct ValueStart {
    FieldValue text;
    qsizetype length = 0;
    static ValueStart whole(const FieldValue &value) { return {value, value ? value->size() : 0}; }
};

// The index of the field with this name, or nullopt when no field has it.
std::optional<std::size_t> fieldIndexOf(const QString &dataField);
