// Many entries as UTF-8 at once (utf8Entries) give each value the bytes utf8Of gives it alone,
// Null staying Null and the empty text the empty text, ASCII or not, in any order.
#include "contacts/field_values.h"

#include <gtest/gtest.h>

#include <string>

namespace {

EntryValues entryOf(std::initializer_list<FieldValue> values)
{
    EntryValues entry;
    std::size_t f = 0;
    for (const FieldValue &value : values)
        entry[f++] = value;
    return entry;
}

TEST(FieldValuesTest, ManyEntriesAsUtf8GiveEachValueItsOwnBytes)
{
    const std::vector<EntryValues> entries = {
        entryOf({QStringLiteral("Ann"), QStringLiteral("Lee"), QString(), std::nullopt, QStringLiteral("ST 1")}),
        // ASCII before the first character beyond it, which takes the value the other way
        entryOf({QStringLiteral("Jos\u00e9"), QStringLiteral("\u6771\u4eac"), QStringLiteral("abc\u00fc")}),
        entryOf({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
        // a lone surrogate and a leading U+FEFF, converted as toUtf8 converts them
        entryOf({QString(QChar(0xD800)) + u'x', QStringLiteral("\ufeffx"), QStringLiteral("after")}),
        entryOf({QString(), QStringLiteral("z")}),
    };
    HeldUtf8 held;
    const std::vector<Utf8Entry> all = utf8Entries(entries, held);
    ASSERT_EQ(all.size(), entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        std::array<QByteArray, kFieldCount> bytes;
        const Utf8Entry alone = utf8Of(entries[e], bytes);
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            SCOPED_TRACE(std::to_string(e) + " " + std::to_string(f));
            ASSERT_EQ(all[e][f].has_value(), alone[f].has_value());
            if (alone[f]) {
                EXPECT_EQ(std::string(*all[e][f]), std::string(*alone[f]));
                EXPECT_EQ(all[e][f]->data()[all[e][f]->size()], '\0'); // a C string too, as a server's writer binds it
            }
        }
    }
    EXPECT_EQ(utf8Entries({}, held), std::vector<Utf8Entry>{});
}

} // namespace
