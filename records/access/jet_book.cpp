/*
 * Reads an Access file into a JetBook and settles the order of its entries. The table and its
 * columns are checked first, so the reading loop can rely on the ID and the text fields being
 * there with the right kinds. The entries are put in ID order and then, if plainQueryOrder accepts
 * the stored query's definition, in that query's order. A file that fails the checks ends in a
 * Failure, while a query that is missing or not accepted only means ID order.
 */
#include "records/access/jet_book_in_process.h"

#include "base/failure.h"
#include "records/access/jet_query.h"
#include "records/access/jet_reader.h"
#include "records/stored_text.h"

#include <algorithm>

namespace {

const QString kTable = QStringLiteral("Addresses");
const QString kQuery = QStringLiteral("Addresses Query");
const QString kId = QStringLiteral("ID");
constexpr int kQueryType = 5; // MSysObjects.Type of a stored query

Failure notABook(const QString &path, const QString &reason)
{
    return Failure(QStringLiteral("The file %1 is not an address book: %2. The file was left as it was.")
                       .arg(quoted(path), reason));
}

// Finds the query's ID by type and name in MSysObjects, then hands its rows from MSysQueries to
// plainQueryOrder. Nothing comes back when a system table or the query is missing, and the caller
// then stays with ID order.
std::optional<std::vector<SortKey>> storedQueryOrder(const JetReader &reader)
{
    if (!reader.hasTable(QStringLiteral("MSysObjects")) || !reader.hasTable(QStringLiteral("MSysQueries")))
        return std::nullopt;
    std::optional<std::int64_t> queryId;
    for (const JetReader::Row &object :
         reader.rows(QStringLiteral("MSysObjects"), {QStringLiteral("Name"), QStringLiteral("Type"), kId})) {
        if (JetReader::integerOf(object[1]) == kQueryType
            && JetReader::textOf(object[0]).compare(kQuery, Qt::CaseInsensitive) == 0)
            queryId = JetReader::integerOf(object[2]);
    }
    if (!queryId)
        return std::nullopt;
    std::vector<JetReader::Row> definition;
    for (JetReader::Row &row :
         reader.rows(QStringLiteral("MSysQueries"),
                     {QStringLiteral("ObjectId"), QStringLiteral("Attribute"), QStringLiteral("Expression"),
                      QStringLiteral("Flag"), QStringLiteral("Name1"), QStringLiteral("Name2")})) {
        // queryId is set by now, so a row with a Null ObjectId never matches. The ObjectId itself
        // is dropped, which puts Attribute first in the rows plainQueryOrder gets.
        if (JetReader::integerOf(row[0]) == queryId)
            definition.emplace_back(row.begin() + 1, row.end());
    }
    return plainQueryOrder(definition);
}

void checkColumns(const JetReader &reader, const QString &path)
{
    const std::vector<JetReader::Column> columns = reader.columns(kTable);
    const auto kind = [&](const QString &name) -> std::optional<JetReader::ColumnKind> {
        for (const JetReader::Column &c : columns) {
            if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                return c.kind;
        }
        return std::nullopt;
    };
    // A missing column gives nullopt, which differs from every kind, so absent and wrongly typed
    // columns get the same refusal.
    if (kind(kId) != JetReader::ColumnKind::Integer)
        throw notABook(path, QStringLiteral("its table Addresses has no whole-number column ID"));
    for (const EntryField &field : kEntryFields) {
        if (kind(QLatin1String(field.dataField)) != JetReader::ColumnKind::Text)
            throw notABook(path, QStringLiteral("its table Addresses has no text column %1").arg(field.dataField));
    }
}

} // namespace

JetBook readJetBook(const QString &path)
{
    const JetReader reader(path);
    if (!reader.hasTable(kTable))
        throw notABook(path, QStringLiteral("it is an Access file without a table Addresses"));
    checkColumns(reader, path);

    // The ID goes first, so field f of an entry is read from row[f + 1]: field 0 from row[1].
    std::vector<QString> wanted{kId};
    for (const EntryField &field : kEntryFields)
        wanted.emplace_back(QLatin1String(field.dataField));
    JetBook book;
    for (const JetReader::Row &row : reader.rows(kTable, wanted)) {
        JetEntry entry;
        entry.id = JetReader::integerOf(row[0]);
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            if (row[f + 1])
                entry.values[f] = textOfUtf8(*row[f + 1]);
        }
        book.entries.push_back(std::move(entry));
    }

    // The table's pages need not be in ID order; the query's ORDER BY then sorts on top of it.
    sortEntries(book.entries, {{kIdKey, false}});
    if (const auto order = storedQueryOrder(reader)) {
        book.fromQuery = true;
        sortEntries(book.entries, *order);
    }
    return book;
}
