// The search's comparison over the page cache: a stored value is compared as the UTF-8 bytes the
// page holds, so a search walk decodes no value it does not have to.
#include "records/sqlite/sqlite_recordset.h"

#include "base/failure.h"

bool SqliteRecordset::fieldMatches(std::size_t field, const SearchKeyword &keyword) const
{
    // Anything but a value stored in the page is what Fields() says it is: a pending entry, no
    // current entry, a closed book, an entry that is gone, a read that failed (Fields() reads
    // again and says why).
    if (!db_ || pending_ != EditMode::None || where_ != Where::OnEntry)
        return Recordset::fieldMatches(field, keyword);
    const CachedRow *row = nullptr;
    try {
        row = &currentRow(field);
    } catch (const Failure &) {
        return Recordset::fieldMatches(field, keyword);
    }
    const std::int32_t length = row->length[field];
    if (length == kNull)
        return false;
    if (length < 0)
        return Recordset::fieldMatches(field, keyword);
    return keyword.matchesUtf8(
        std::string_view(pageText_).substr(row->offset[field], static_cast<std::size_t>(length)));
}
