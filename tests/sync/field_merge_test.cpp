// The three-way merge of one entry, field by field.
#include "sync/field_merge.h"

#include <gtest/gtest.h>

namespace {

// Fills the fields in index order: 0 is `first`, 3 is `city`, 1 and 2 are null texts and 4 holds
// no value at all. A conflict on index 3 in the table below is therefore a conflict on the city,
// and one on index 0 is on the first name.
EntryValues entry(const char *first, const char *city)
{
    return {QString::fromUtf8(first), QString(), QString(), QString::fromUtf8(city), std::nullopt};
}

TEST(FieldMerge, TakesOneSidedChangesAndReportsTheSameFieldChangedTwice)
{
    const struct {
        const char *name;
        // No base means the two sides have no earlier common state. The last case uses it: Ann
        // against Anne cannot be told to be a change of one side, so field 0 is expected as a
        // conflict.
        std::optional<EntryValues> base;
        EntryValues book;
        EntryValues server;
        PreferredSide preferred;
        EntryValues merged;
        std::vector<std::size_t> conflicting;
    } cases[] = {
        {"each side one field",
         entry("Ann", "Rome"),
         entry("Anna", "Rome"),
         entry("Ann", "Milan"),
         PreferredSide::Server,
         entry("Anna", "Milan"),
         {}},
        {"both to the same value",
         entry("Ann", "Rome"),
         entry("Ann", "Milan"),
         entry("Ann", "Milan"),
         PreferredSide::Server,
         entry("Ann", "Milan"),
         {}},
        {"both, server kept",
         entry("Ann", "Rome"),
         entry("Ann", "Pisa"),
         entry("Ann", "Milan"),
         PreferredSide::Server,
         entry("Ann", "Milan"),
         {3}},
        {"both, book kept",
         entry("Ann", "Rome"),
         entry("Ann", "Pisa"),
         entry("Ann", "Milan"),
         PreferredSide::Book,
         entry("Ann", "Pisa"),
         {3}},
        {"Null and empty text alike",
         entry("Ann", ""),
         {QStringLiteral("Ann"), {}, {}, std::nullopt, QString()},
         entry("Ann", "Milan"),
         PreferredSide::Server,
         entry("Ann", "Milan"),
         {}},
        {"first meeting: every difference",
         std::nullopt,
         entry("Ann", "Pisa"),
         entry("Anne", "Pisa"),
         PreferredSide::Server,
         entry("Anne", "Pisa"),
         {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MergedEntry merged = mergeFields(c.base, c.book, c.server, c.preferred);
        // Compares by text, so an unset value, a null string and an empty string count as the
        // same. The fifth case depends on this, as it mixes all three.
        for (std::size_t i = 0; i < kFieldCount; ++i)
            EXPECT_EQ(merged.fields[i].value_or(QString()), c.merged[i].value_or(QString())) << "field " << i;
        std::vector<std::size_t> conflicting;
        for (const FieldConflict &conflict : merged.conflicts) {
            conflicting.push_back(conflict.field);
            EXPECT_EQ(conflict.kept, merged.fields[conflict.field].value_or(QString()));
            // The side that was not preferred supplies the value to be reported as the other one.
            // In "both, server kept" Milan is kept and the book's Pisa must be in `other`.
            const EntryValues &loser = c.preferred == PreferredSide::Server ? c.book : c.server;
            EXPECT_EQ(conflict.other, loser[conflict.field].value_or(QString()));
        }
        // Compares number and order of the conflicts, so a conflict reported where the case lists
        // none fails here too.
        EXPECT_EQ(conflicting, c.conflicting);
    }
}

} // namespace
