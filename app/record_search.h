// The keyword search: two walks over the record source. The counting pass counts the entries
// whose field, upper-cased, equals the upper-cased keyword and writes the running count to the
// status lines; then, if the user wants to see them, the offering pass stops at each match and
// asks whether it is the one, until one is accepted. Keyword and field values are only ever
// compared in C++, so quotes, percent signs and any script are plain text here.
#pragma once

#include "base/message_box.h"
#include "base/status_lines.h"
#include "records/entry_fields.h"
#include "records/recordset.h"

#include <QString>

#include <array>
#include <functional>

struct SearchRequest {
    QString criterion;                             // what the criterion list shows, picked or typed
    QString keyword;                               // what the keyword box holds, shown in messages as typed
    std::array<QString, kFieldCount> captions;     // the captions of the five entry fields
    std::function<QString(std::size_t)> shownText; // what entry box i shows for the current entry
};

// Runs one whole search. A criterion that equals no caption (compared exactly, letter case
// included) does nothing at all. A failure of the record source or a count beyond 32767 ends
// the search with a Failure.
void searchRecords(Recordset &rs, MessageBox &messages, StatusLines &status, const SearchRequest &request);
