#include "records/access/jet_query.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

const QString kTable = QStringLiteral("Addresses");
const QString kId = QStringLiteral("ID");

// MSysQueries rows: what each Attribute holds.
enum Attribute { kStart = 0, kKind = 1, kOptions = 3, kSource = 5, kOutput = 6, kOrder = 11, kEnd = 255 };
constexpr int kSelect = 1; // Flag of the kind row

// The field an expression such as "Addresses.City" or "[City]" names: kIdKey, 0..4, or nullopt
// when it is anything else (a calculation, another table).
std::optional<int> columnOf(const QString &expression)
{
    static const QRegularExpression reference(QStringLiteral(R"(^\s*(?:(?:\[Addresses\]|Addresses)\.)?)"
                                                             R"((?:\[([^\]]+)\]|(\w+))\s*$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = reference.match(expression);
    if (!m.hasMatch())
        return std::nullopt;
    const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    if (name.compare(kId, Qt::CaseInsensitive) == 0)
        return kIdKey;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (name.compare(QLatin1String(kEntryFields[f].dataField), Qt::CaseInsensitive) == 0)
            return static_cast<int>(f);
    }
    return std::nullopt;
}

bool sameName(const JetReader::Value &value, const QString &name)
{
    return !value || value->isEmpty() || JetReader::textOf(value).compare(name, Qt::CaseInsensitive) == 0;
}

// Jet sorts Null first and texts without regard to letter case.
int compareKey(const JetEntry &a, const JetEntry &b, int field)
{
    if (field == kIdKey) {
        if (a.id == b.id)
            return 0;
        return a.id < b.id ? -1 : 1; // Null before any number, as for texts
    }
    const FieldValue &x = a.values[static_cast<std::size_t>(field)];
    const FieldValue &y = b.values[static_cast<std::size_t>(field)];
    if (!x || !y)
        return x ? 1 : (y ? -1 : 0);
    return x->compare(*y, Qt::CaseInsensitive);
}

} // namespace

std::optional<std::vector<SortKey>> plainQueryOrder(const std::vector<JetReader::Row> &rows)
{
    // Columns: Attribute, Expression, Flag, Name1, Name2.
    std::vector<SortKey> order;
    std::array<bool, kFieldCount> selected{};
    int sources = 0;
    bool isSelect = false;
    for (const JetReader::Row &row : rows) {
        const auto attribute = JetReader::integerOf(row[0]);
        const auto flag = JetReader::integerOf(row[2]);
        switch (attribute.value_or(-2)) {
        case kStart:
        case kEnd:
            break;
        case kKind:
            isSelect = flag == kSelect;
            break;
        case kOptions: // DISTINCT, TOP, "all fields" and the like change the entries
            if (flag.value_or(0) != 0)
                return std::nullopt;
            break;
        case kSource:
            // Name1 is the table, Name2 its alias, Expression the database it is linked from.
            if (row[1] || JetReader::textOf(row[3]).compare(kTable, Qt::CaseInsensitive) != 0
                || !sameName(row[4], kTable))
                return std::nullopt;
            ++sources;
            break;
        case kOutput: {
            const auto field = columnOf(JetReader::textOf(row[1]));
            if (!field || *field == kIdKey || selected[static_cast<std::size_t>(*field)]
                || !sameName(row[3], QLatin1String(kEntryFields[static_cast<std::size_t>(*field)].dataField)))
                return std::nullopt;
            selected[static_cast<std::size_t>(*field)] = true;
            break;
        }
        case kOrder: {
            const auto field = columnOf(JetReader::textOf(row[1]));
            if (!field)
                return std::nullopt;
            order.push_back({*field, JetReader::textOf(row[3]).compare(QLatin1String("D"), Qt::CaseInsensitive) == 0});
            break;
        }
        default: // parameters, joins, WHERE, GROUP BY, HAVING
            return std::nullopt;
        }
    }
    const bool allFive = std::all_of(selected.begin(), selected.end(), [](bool s) { return s; });
    if (!isSelect || sources != 1 || !allFive)
        return std::nullopt;
    return order;
}

void sortEntries(std::vector<JetEntry> &entries, const std::vector<SortKey> &order)
{
    std::stable_sort(entries.begin(), entries.end(), [&](const JetEntry &a, const JetEntry &b) {
        for (const SortKey &key : order) {
            const int c = compareKey(a, b, key.field);
            if (c != 0)
                return key.descending ? c > 0 : c < 0;
        }
        return false;
    });
}
