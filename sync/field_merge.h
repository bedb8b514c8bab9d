// The three-way merge of an entry changed on both sides since the last sync, field by field:
// a field changed on one side only takes that change; a field changed on both sides to
// different values keeps the preferred side's value and reports the other one.
#pragma once

#include "records/entry_fields.h"

#include <QString>

#include <optional>
#include <vector>

enum class PreferredSide { Server, Book };

struct FieldConflict {
    std::size_t field = 0;
    QString kept;
    QString other;
};

struct MergedEntry {
    EntryValues fields;
    std::vector<FieldConflict> conflicts;
};

// True when two entries' fields are the same, Null and the empty text counting alike.
bool sameFields(const FieldValue &a, const FieldValue &b);
bool sameEntry(const EntryValues &a, const EntryValues &b);

// Without a base (an entry and a card first met by their UID) every differing field conflicts.
MergedEntry mergeFields(const std::optional<EntryValues> &base, const EntryValues &book, const EntryValues &server,
                        PreferredSide preferred);
