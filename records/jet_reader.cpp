/*
 * Opens an Access database through libmdb and copies its tables out as Qt values, throwing Failure
 * as soon as something does not add up. The constructor checks the file and loads the catalog
 * once; the lookups and reads that follow share that one handle and its UTF-8 names. Listing
 * columns and reading rows each open a table definition of their own and free it on the way out,
 * also when they throw. Rows pass through buffers bound to the wanted columns, and a second look
 * at the raw row tells which values are Null.
 */
#include "jet_reader.h"

#include "failure.h"

#include <QFile>

// glib first: mdbtools.h includes it inside extern "C", where its C++ templates cannot stand.
#include <glib.h>

#include <mdbtools.h>

#include <cstring>

namespace {

// The longest value we take; a longer memo would come back cut short, so it is refused instead.
constexpr std::size_t kBindSize = 1 << 20;
// More rows than a page-sized file could hold means libmdb is walking garbage.
constexpr std::size_t kMaxRowsPerByte = 1;

QString quoted(const QString &name)
{
    return QStringLiteral("\"%1\"").arg(name);
}

struct TableCloser {
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};
using Table = std::unique_ptr<MdbTableDef, TableCloser>;

JetReader::ColumnKind kindOf(int type)
{
    switch (type) {
    case MDB_TEXT:
    case MDB_MEMO:
        return JetReader::ColumnKind::Text;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return JetReader::ColumnKind::Integer;
    default:
        return JetReader::ColumnKind::Other;
    }
}

} // namespace

// Owns the libmdb handle, so a constructor that throws after opening still closes it. The file
// size is kept because it later caps the number of rows.
struct JetReader::Handle {
    MdbHandle *mdb = nullptr;
    qint64 fileSize = 0;
    ~Handle()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

// The 16 bytes compared are 15 letters and the NUL, so head must hold at least 20 bytes; mid()
// returns fewer from a shorter one, which then equals neither name.
bool JetReader::hasJetHeader(const QByteArray &head)
{
    // The format's name stands at offset 4, NUL-terminated.
    static const QByteArray jet("Standard Jet DB", 16);
    static const QByteArray ace("Standard ACE DB", 16);
    const QByteArray name = head.mid(4, 16);
    return name == jet || name == ace;
}

JetReader::JetReader(const QString &path)
    : path_(path)
    , handle_(std::make_unique<Handle>())
{
    // Both texts go in through one arg() call, so a "%2" within a path is not taken for a place
    // marker.
    const auto damaged = [&](const QString &why) {
        return Failure(QStringLiteral("The Access file %1 could not be read: %2. The file was left as it was.")
                           .arg(quoted(path_), why));
    };
    handle_->fileSize = QFile(path).size();
    handle_->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    MdbHandle *mdb = handle_->mdb;
    if (!mdb)
        throw damaged(QStringLiteral("it is damaged or of an unknown version"));
    if (qstrcmp(mdb_target_charset(mdb), "UTF-8") != 0)
        throw damaged(QStringLiteral("the texts would not come over exactly (MDBICONV is set)"));
    // Whole pages only: with 4096-byte pages, a file of 10000 bytes leaves a rest of 1808 and is
    // refused.
    if (mdb->fmt->pg_size <= 0 || handle_->fileSize % mdb->fmt->pg_size != 0)
        throw damaged(QStringLiteral("it is cut short"));
    if (!mdb_read_catalog(mdb, MDB_ANY))
        throw damaged(QStringLiteral("its list of tables is damaged"));
    // Must equal the size of the buffers rows() binds, since libmdb writes up to this many bytes
    // into each.
    mdb_set_bind_size(mdb, kBindSize);
}

// Defaulted here, where Handle is complete, because unique_ptr needs the full type to delete it.
JetReader::~JetReader() = default;

bool JetReader::hasTable(const QString &name) const
{
    const QByteArray wanted = name.toUtf8();
    GPtrArray *catalog = handle_->mdb->catalog;
    for (guint i = 0; catalog && i < catalog->len; ++i) {
        const auto *entry = static_cast<const MdbCatalogEntry *>(g_ptr_array_index(catalog, i));
        // The catalog was read with MDB_ANY, so a query or form of the same name has to be ruled
        // out. Names compare byte for byte, case included.
        if (entry->object_type == MDB_TABLE && wanted == entry->object_name)
            return true;
    }
    return false;
}

namespace {

Table openTable(MdbHandle *mdb, const QString &path, const QString &name)
{
    QByteArray native = name.toUtf8();
    Table table(mdb_read_table_by_name(mdb, native.data(), MDB_TABLE));
    if (!table || !mdb_read_columns(table.get()))
        throw Failure(QStringLiteral("The Access file %1 could not be read: its table %2 is damaged. "
                                     "The file was left as it was.")
                          .arg(quoted(path), quoted(name)));
    return table;
}

MdbColumn *columnAt(MdbTableDef *table, unsigned int i)
{
    return static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
}

} // namespace

std::vector<JetReader::Column> JetReader::columns(const QString &name) const
{
    Table table = openTable(handle_->mdb, path_, name);
    std::vector<Column> result;
    for (unsigned int i = 0; i < table->num_cols; ++i) {
        const MdbColumn *col = columnAt(table.get(), i);
        result.push_back({QString::fromUtf8(col->name), kindOf(col->col_type)});
    }
    return result;
}

std::vector<JetReader::Row> JetReader::rows(const QString &name, const std::vector<QString> &wanted) const
{
    MdbHandle *mdb = handle_->mdb;
    Table table = openTable(mdb, path_, name);
    const auto damaged = [&](const QString &why) {
        return Failure(QStringLiteral("The Access file %1 could not be read: %2. The file was left as it was.")
                           .arg(quoted(path_), why));
    };

    const unsigned int columnCount = table->num_cols;
    // Filled in the order of wanted, so position k means the same in columnOf, buffers, lengths
    // and each result row. Names match without regard to case, and the first match wins.
    std::vector<unsigned int> columnOf; // table column of each wanted one
    for (const QString &w : wanted) {
        unsigned int i = 0;
        while (i < columnCount && QString::fromUtf8(columnAt(table.get(), i)->name).compare(w, Qt::CaseInsensitive))
            ++i;
        if (i == columnCount)
            throw damaged(QStringLiteral("the table %1 has no column %2").arg(quoted(name), quoted(w)));
        columnOf.push_back(i);
    }

    // Each wanted column takes 1 MiB. libmdb keeps the bare pointers into buffers and lengths, so
    // neither may be resized until the last row is fetched.
    std::vector<std::vector<char>> buffers(wanted.size(), std::vector<char>(kBindSize));
    std::vector<int> lengths(wanted.size());
    mdb_rewind_table(table.get());
    for (std::size_t k = 0; k < wanted.size(); ++k)
        mdb_bind_column(table.get(), static_cast<int>(columnOf[k]) + 1, buffers[k].data(), &lengths[k]);

    // The bound values cannot tell Null from the empty text; the row's null mask can.
    std::vector<MdbField> fields(columnCount);
    std::vector<bool> isNull(columnCount);
    // A file of 4096 bytes may yield 4096 rows; the fetch of one more throws, which also ends a
    // walk that would go round for ever.
    const std::size_t maxRows = static_cast<std::size_t>(handle_->fileSize) * kMaxRowsPerByte;
    std::vector<Row> result;
    while (mdb_fetch_row(table.get())) {
        if (result.size() >= maxRows)
            throw damaged(QStringLiteral("the table %1 is damaged").arg(quoted(name)));
        int start = 0;
        size_t size = 0;
        // The fetch has already stepped cur_row past the row it delivered, hence the minus one;
        // zero is refused first, as it would give row -1. Only the low 13 bits of start are the
        // offset within the page. A field count other than the table's means the null flags cannot
        // be relied on.
        if (table->cur_row == 0 || mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &size) != 0
            || mdb_crack_row(table.get(), start & 0x1fff, size, fields.data()) != static_cast<int>(columnCount))
            throw damaged(QStringLiteral("a row of the table %1 is damaged").arg(quoted(name)));
        // Cleared for each row, since a field whose column number is out of range sets nothing and
        // would leave the previous row's mark standing.
        std::fill(isNull.begin(), isNull.end(), false);
        for (const MdbField &field : fields) {
            // A Boolean keeps its value in the null mask: there it means false, not Null.
            if (field.colnum >= 0 && static_cast<unsigned int>(field.colnum) < columnCount
                && columnAt(table.get(), static_cast<unsigned int>(field.colnum))->col_type != MDB_BOOL)
                isNull[static_cast<std::size_t>(field.colnum)] = field.is_null != 0;
        }
        Row row(wanted.size());
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            // isNull goes by table column, row by wanted position. A Null leaves its slot as Row
            // made it, while an empty text goes on and is stored with length 0.
            if (isNull[columnOf[k]])
                continue;
            const int length = lengths[k];
            // A length of 1048575 or more fills the buffer and may have been cut, so 1048574 is
            // the longest accepted. Negative lengths must stop here too, because QByteArray would
            // take -1 as a request to search for the NUL.
            if (length < 0 || static_cast<std::size_t>(length) >= kBindSize - 1)
                throw damaged(QStringLiteral("a value in the column %1 is too long").arg(quoted(wanted[k])));
            // Copies the bytes, as the next fetch overwrites the buffer.
            row[k] = QByteArray(buffers[k].data(), length);
        }
        result.push_back(std::move(row));
    }
    return result;
}
