// LDIF records read here without the program's own reader, for comparing what was written:
// per record its attributes, the names in lower case and the values base64-decoded, sorted.
#pragma once

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <utility>
#include <vector>

using LdifRecord = std::vector<std::pair<QByteArray, QByteArray>>;

inline std::vector<LdifRecord> ldifRecords(const QByteArray &text)
{
    QList<QByteArray> lines;
    bool comment = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith(' ')) {
            if (!comment)
                lines.back() += line.sliced(1);
            continue;
        }
        comment = line.startsWith('#');
        if (!comment)
            lines.append(line);
    }
    std::vector<LdifRecord> records;
    LdifRecord record;
    for (const QByteArray &line : std::as_const(lines)) {
        if (line.isEmpty()) {
            if (!record.empty())
                records.push_back(std::move(record));
            record.clear();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        const bool base64 = line.mid(colon + 1).startsWith(':');
        const QByteArray value = line.mid(colon + (base64 ? 2 : 1)).trimmed();
        record.emplace_back(line.first(colon).toLower(), base64 ? QByteArray::fromBase64(value) : value);
    }
    if (!record.empty())
        records.push_back(std::move(record));
    for (LdifRecord &r : records)
        std::sort(r.begin(), r.end());
    // A version line alone is no record.
    std::erase_if(records, [](const LdifRecord &r) { return r.size() == 1 && r[0].first == "version"; });
    return records;
}
