// What a test of the search needs beside a book: the request the window makes, and status lines
// nobody reads.
#pragma once

#include "app/record_search.h"
#include "base/status_lines.h"
#include "records/entry_fields.h"
#include "records/recordset.h"

class NoLines final : public StatusLines {
public:
    void clear() override {}
    void printLine(const QString &) override {}
};

// A search of the field whose caption is `criterion` for `keyword`, with the window's five
// captions; each box shows what a freshly bound box shows: its field, a Null as the empty text.
inline SearchRequest searchRequest(Recordset &rs, const QString &criterion, const QString &keyword)
{
    SearchRequest request{criterion, keyword, {}, [&rs](std::size_t i) {
                              return rs.fieldValue(QLatin1String(kEntryFields[i].dataField)).value_or(QString());
                          }};
    for (std::size_t i = 0; i < kFieldCount; ++i)
        request.captions[i] = QLatin1String(kEntryFields[i].caption);
    return request;
}
