#include "entry_fields.h"

std::optional<std::size_t> fieldIndexOf(const QString &dataField)
{
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (dataField == QLatin1String(kEntryFields[i].dataField))
            return i;
    }
    return std::nullopt;
}
