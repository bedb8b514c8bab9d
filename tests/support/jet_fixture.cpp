#include "tests/support/jet_fixture.h"

#include "records/sqlite/sqlite_handle.h"

#include <QFile>

#include <stdexcept>

QString jetFixture(const char *name)
{
    return QStringLiteral(ADDRESSBOOK_FIXTURES "/") + QLatin1String(name);
}

void PrintTo(const IdRow &row, std::ostream *out)
{
    *out << row.id;
    for (const FieldValue &value : row.values)
        *out << " | " << (value ? "\"" + value->toStdString() + "\"" : std::string("NULL"));
}

std::vector<IdRow> readmeAddresses()
{
    const char *const granary = "Unit 14B, The Old Granary, 1187 Coach Road, off the Northern Bypass, behind the "
                                "disused railway goods yard, past the second cattle grid and the blue gate marked "
                                "Private, Lower Tumbleford Manor Estate.";
    return {
        {1, row("Marta", "Kowalczyk", "12 Orchard Lane", "Springfield", "Illinois")},
        {2, row("Zoë", "Fairweather", "48 Harbour Road", "Portsmouth", "Hampshire")},
        {3, row("José", "Ñúñez", "Calle Mayor 7, 3º B", "Sevilla", "Andalucía")},
        {4, row("Priya", "Raman", "221 Lakeview Drive", "SPRINGFIELD", "Missouri")},
        {5, row("Tom", "O'Hara", "9 Mill Street", "springfield", "Massachusetts")},
        {6, row("Ananda", "", "Flat 2, \"The Old Mill\"", "Kandy", "Central Province")},
        {7, row("Grace", "Whitfield", "PO Box 17", "<null>", "Yukon")},
        {8, row("Jürgen", "Groß", "Hauptstraße 1", "München", "Bayern")},
        {9, row("Émile", "Durand", "3 rue des Lilas", "Québec", "Québec")},
        {10, row("Beatrix", "Underhill", granary, "Tumbleford", "North Riding")},
        {11, row("美咲", "高橋", "北1条西2丁目", "札幌市", "北海道")},
        {12, row("Olu", "Adeyemi", "<null>", "<null>", "<null>")},
    };
}

std::vector<IdRow> readBookWithIds(const QString &path)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open test book");
    Statement select(db.get(),
                     R"(SELECT ID, FirstName, LastName, Address, City, StateOrProvince FROM "Addresses Query")");
    std::vector<IdRow> rows;
    while (select.step()) {
        IdRow r{sqlite3_column_int64(select.get(), 0), {}};
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            const int c = static_cast<int>(f) + 1;
            if (sqlite3_column_type(select.get(), c) != SQLITE_NULL)
                r.values[f] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select.get(), c)),
                                                sqlite3_column_bytes(select.get(), c));
        }
        rows.push_back(r);
    }
    return rows;
}
