/*
 * Decides each field from three texts, the base's, the book's and the server's, comparing by
 * position and taking Null as the empty text. Merged fields therefore hold a text even where both
 * sides had Null.
 */
#include "sync/field_merge.h"

MergedEntry mergeFields(const std::optional<EntryValues> &base, const EntryValues &book, const EntryValues &server,
                        PreferredSide preferred)
{
    MergedEntry merged;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const QString here = book[i].value_or(QString());
        const QString there = server[i].value_or(QString());
        if (here == there) {
            merged.fields[i] = here;
            continue;
        }
        // Without a base both flags are true. Base "A", book "B", server "A" sets bookChanged
        // alone and takes "B".
        const bool bookChanged = !base || !sameFields((*base)[i], book[i]);
        const bool serverChanged = !base || !sameFields((*base)[i], server[i]);
        if (bookChanged && !serverChanged) {
            merged.fields[i] = here;
        } else if (serverChanged && !bookChanged) {
            merged.fields[i] = there;
        } else {
            // Both changed: two differing texts cannot both equal the base.
            const bool keepBook = preferred == PreferredSide::Book;
            merged.fields[i] = keepBook ? here : there;
            merged.conflicts.push_back({i, keepBook ? here : there, keepBook ? there : here});
        }
    }
    return merged;
}

bool sameFields(const FieldValue &a, const FieldValue &b)
{
    return a.value_or(QString()) == b.value_or(QString());
}

bool sameEntry(const EntryValues &a, const EntryValues &b)
{
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (!sameFields(a[i], b[i]))
            return false;
    }
    return true;
}
