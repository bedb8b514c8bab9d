#include "records/entry_fields.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t kLongestFieldName = [] {
    std::size_t longest = 0;
    for (const EntryField &field : kEntryFields)
        longest = std::max(longest, std::string_view(field.dataField).size());
    return longest;
}();

constexpr bool fieldNamesDifferInLength()
{
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        for (std::size_t j = i + 1; j < kFieldCount; ++j) {
            if (std::string_view(kEntryFields[i].dataField).size()
                == std::string_view(kEntryFields[j].dataField).size())
                return false;
        }
    }
    return true;
}
static_assert(fieldNamesDifferInLength(), "fieldIndexOf finds a field by the length of its name");

// The field whose name has each length, or kFieldCount for none: a walk's read of a field
// compares one name, not five.
constexpr std::array<std::size_t, kLongestFieldName + 1> kFieldOfLength = [] {
    std::array<std::size_t, kLongestFieldName + 1> built{};
    built.fill(kFieldCount);
    for (std::size_t i = 0; i < kFieldCount; ++i)
        built[std::string_view(kEntryFields[i].dataField).size()] = i;
    return built;
}();

} // namespace

std::optional<std::size_t> fieldIndexOf(const QString &dataField)
{
    // Built once: every read of a field by name passes here.
    static const std::array<QString, kFieldCount> names = [] {
        std::array<QString, kFieldCount> built;
        for (std::size_t i = 0; i < kFieldCount; ++i)
            built[i] = QString::fromLatin1(kEntryFields[i].dataField);
        return built;
    }();
    const auto length = static_cast<std::size_t>(dataField.size());
    if (length >= kFieldOfLength.size() || kFieldOfLength[length] == kFieldCount)
        return std::nullopt;
    const std::size_t field = kFieldOfLength[length];
    // Equal lengths: the same UTF-16 units, compared inline (most callers hand the same names).
    const QString &name = names[field];
    if (dataField.constData() != name.constData()
        && std::memcmp(dataField.constData(), name.constData(), length * sizeof(QChar)) != 0)
        return std::nullopt;
    return field;
}
