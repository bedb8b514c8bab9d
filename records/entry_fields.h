// The five fields of an entry: index, caption of its label and the field it is bound to.
// Captions and field names never change while the program runs.
#pragma once

#include "contacts/field_values.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// Takes each entry of a scan with the ID the book stores for it.
using EntryScan = std::function<void(std::int64_t id, const Utf8Entry &entry)>;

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
