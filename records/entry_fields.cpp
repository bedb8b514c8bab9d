/*
 * Looks up fields by name and converts entries between QString and UTF-8 values, keeping Null
 * distinct from empty text both ways.
 */
#include "records/entry_fields.h"

#include "records/stored_text.h"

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

// The views returned point into `bytes`, so the caller must keep that array alive and unchanged
// while using them.
Utf8Entry utf8Of(const EntryValues &entry, std::array<QByteArray, kFieldCount> &bytes)
{
    Utf8Entry utf8;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        // Null stays nullopt; an empty text becomes a view of length 0.
        if (!entry[f])
            continue;
        bytes[f] = entry[f]->toUtf8();
        utf8[f] = std::string_view(bytes[f].constData(), static_cast<std::size_t>(bytes[f].size()));
    }
    return utf8;
}

EntryValues valuesOf(const Utf8Entry &entry)
{
    EntryValues values;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        // Tests for a value, not for length, so empty text does not turn into Null.
        if (entry[f])
            values[f] = textOfUtf8(entry[f]->data(), static_cast<qsizetype>(entry[f]->size()));
    }
    return values;
}
