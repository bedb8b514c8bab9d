// The search's comparison over the page cache: a stored value is compared as the UTF-8 bytes the
// page holds, so a search walk decodes no value it does not have to.
#include "records/sqlite/sqlite_recordset.h"

bool SqliteRecordset::fieldMatches(std::size_t field, const SearchKeyword &keyword) const
{
    // A pending entry, no current entry or no open book: what Fields() says the search sees.
    if (!db_ || pending_ != EditMode::None || where_ != Where::OnEntry)
        return Recordset::fieldMatches(field, keyword);
    const CachedRow &row = currentRow(field);
    const std::int32_t length = row.length[field];
    if (length == kNull)
        return false;
    if (length < 0)
        return Recordset::fieldMatches(field, keyword); // an entry that is gone is Fields()' to report
    return keyword.matchesUtf8(std::string_view(pageText_).substr(row.offset[field], static_cast<std::size_t>(length)));
}
