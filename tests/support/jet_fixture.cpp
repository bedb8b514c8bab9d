/*
 * Guards the tests against wrong fixture files and supplies both sides of a row comparison. A
 * fixture's path is handed out only after its SHA-256 has matched the sum listed in the README
 * beside it, and the verdict is kept for the rest of the process, so later calls neither hash
 * again nor change their answer. The expected rows are written out by hand and the actual ones are
 * read from an SQLite book into the same row type, so a test can compare the two lists directly.
 */
#include "tests/support/jet_fixture.h"

#include "records/sqlite/sqlite_handle.h"
#include "records/stored_text.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <map>
#include <stdexcept>
#include <string>

namespace {

// The checkout's, or the copy a run as nobody names (tests/support/as_nobody.h).
QString fixturePath(const QString &name)
{
    const QString copy = qEnvironmentVariable("ADDRESSBOOK_TEST_FIXTURES");
    return (copy.isEmpty() ? QStringLiteral(ADDRESSBOOK_FIXTURES) : copy) + QLatin1Char('/') + name;
}

// The sum the fixtures' README lists for `name`, empty when it lists none.
QByteArray listedSha256(const QString &name)
{
    QFile readme(fixturePath(QStringLiteral("README.md")));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    // Only lower-case hex is accepted, which is also what toHex() produces, so the two sums can be
    // compared byte for byte.
    const QRegularExpression sum(QStringLiteral("`([0-9a-f]{64})`"));
    const QString cell = QLatin1Char('`') + name + QLatin1Char('`');
    for (const QByteArray &line : readme.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        const QRegularExpressionMatch found = sum.match(text);
        // The row must begin with the name in its backticks, so a mention elsewhere in the README
        // does not count, nor does a longer name that starts the same way.
        if (text.startsWith(QStringLiteral("| ") + cell) && found.hasMatch())
            return found.captured(1).toLatin1();
    }
    // An unreadable README ends up like one without the row: both give an empty sum, which
    // fixtureProblem() reports as not listed.
    return {};
}

// Why the fixture cannot be used, empty when it is there and matches its listed sum.
std::string fixtureProblem(const QString &name)
{
    const std::string shown = "tests/fixtures/" + name.toStdString();
    QFile file(fixturePath(name));
    if (!file.exists())
        return "the fixture " + shown + " is missing";
    if (!file.open(QIODevice::ReadOnly))
        return "the fixture " + shown + " cannot be read: " + file.errorString().toStdString();
    const QByteArray listed = listedSha256(name);
    if (listed.isEmpty())
        return "tests/fixtures/README.md lists no sha256 for " + shown;
    const QByteArray actual = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    if (actual != listed)
        return "the fixture " + shown + " is damaged: its sha256 is " + actual.toStdString() + ", README.md lists "
               + listed.toStdString();
    return {};
}

} // namespace

QString jetFixture(const char *name)
{
    // Checked once per run; a test that gets past here reads the file the README describes.
    static std::map<std::string, std::string> problems;
    auto known = problems.find(name);
    // A good file is stored too, with an empty message, so each name is hashed at most once, and a
    // bad one throws the same message on every call.
    if (known == problems.end())
        known = problems.emplace(name, fixtureProblem(QString::fromUtf8(name))).first;
    if (!known->second.empty())
        throw std::runtime_error(known->second);
    return fixturePath(QString::fromUtf8(name));
}

void PrintTo(const IdRow &row, std::ostream *out)
{
    *out << row.id;
    // An absent value prints as a bare NULL and an empty text as "", so a failed comparison shows
    // which of the two it met.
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
    // Opened read-only, so a wrong path is an error instead of a new empty book. SQLite can return
    // a handle even when opening fails, which is why raw goes into db before rc is checked.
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
            // Column 0 is the ID, so field 0 is read from column 1 and field 4 from column 5; the
            // SELECT must list the columns in field order. A NULL column leaves its field unset,
            // which keeps it distinct from empty text.
            const int c = static_cast<int>(f) + 1;
            if (sqlite3_column_type(select.get(), c) != SQLITE_NULL)
                r.values[f] = textOfUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select.get(), c)),
                                         sqlite3_column_bytes(select.get(), c));
        }
        rows.push_back(r);
    }
    return rows;
}
