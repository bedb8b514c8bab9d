// The five fields of an entry: index, caption of its label and the field it is bound to.
// Captions and field names never change while the program runs.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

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
