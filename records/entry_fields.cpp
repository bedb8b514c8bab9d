#include "records/entry_fields.h"

std::optional<std::size_t> fieldIndexOf(const QString &dataField)
{
    // Built once: every read of a field by name passes here.
    static const std::array<QString, kFieldCount> names = [] {
        std::array<QString, kFieldCount> built;
        for (std::size_t i = 0; i < kFieldCount; ++i)
            built[i] = QString::fromLatin1(kEntryFields[i].dataField);
        return built;
    }();
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (dataField == names[i])
            return i;
    }
    return std::nullopt;
}
