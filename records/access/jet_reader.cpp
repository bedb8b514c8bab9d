/*
 * Opens a Jet file through libmdb and hands out table rows as UTF-8 texts, with Null as an empty
 * optional. The constructor checks the file, sets the bind size and then reads the object list
 * through readRows, the same path later tables take, so handle and bind size must be ready before
 * that first read. Later calls find a name in that list, open its table afresh from the first page
 * and free it on return. A table, column or row that cannot be read ends in a Failure naming the
 * file.
 */
#include "records/access/jet_reader.h"

#include "base/failure.h"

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
constexpr unsigned long kObjectsPage = 2;

struct TableCloser {
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};
using Table = std::unique_ptr<MdbTableDef, TableCloser>;

// Other takes in whatever is not listed, MDB_BOOL for one; readRows still returns such values as
// texts.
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

// The catalog as we keep it: name, type and first page of every object, from MSysObjects. We
// read it ourselves rather than through mdb_read_catalog, which also parses every object's
// property block and on a damaged one reads far past its buffer (libmdb 1.0).
struct JetCatalogObject {
    QString name;
    int type;
    unsigned long page;
};

// When the JetReader constructor throws, ~JetReader does not run, but the finished member handle_
// is destroyed, so the file is closed on that path too. After a failed mdb_open the pointer is
// null and nothing is closed.
struct JetReader::Handle {
    MdbHandle *mdb = nullptr;
    qint64 fileSize = 0;
    std::vector<JetCatalogObject> objects;
    ~Handle()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

QString JetReader::textOf(const Value &value)
{
    return value ? QString::fromUtf8(*value) : QString();
}

std::optional<std::int64_t> JetReader::integerOf(const Value &value)
{
    // Stays false for Null, so Null and unreadable numbers take the same way out: " 12 " gives 12,
    // while "", "1.5" and a number beyond 64 bits give nullopt.
    bool ok = false;
    const qlonglong n = value ? value->trimmed().toLongLong(&ok) : 0;
    return ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

bool JetReader::hasJetHeader(const QByteArray &head)
{
    // The format's name stands at offset 4, NUL-terminated.
    static const QByteArray jet("Standard Jet DB", 16);
    // The length 16 counts the 15 characters and the literal's closing NUL, so a longer name that
    // merely begins this way does not match. A head shorter than 20 bytes yields a shorter piece
    // and compares unequal.
    static const QByteArray ace("Standard ACE DB", 16);
    const QByteArray name = head.mid(4, 16);
    return name == jet || name == ace;
}

JetReader::JetReader(const QString &path)
    : path_(path)
    , handle_(std::make_unique<Handle>())
{
    const auto damaged = [&](const QString &why) {
        return Failure(QStringLiteral("The Access file %1 could not be read: %2. The file was left as it was.")
                           .arg(quoted(path_), why));
    };
    handle_->fileSize = QFile(path).size();
    handle_->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    MdbHandle *mdb = handle_->mdb;
    if (!mdb)
        throw damaged(QStringLiteral("it is damaged or of an unknown version"));
    // textOf and the column name lookups decode as UTF-8, so any other target charset would garble
    // them.
    if (qstrcmp(mdb_target_charset(mdb), "UTF-8") != 0)
        throw damaged(QStringLiteral("the texts would not come over exactly (MDBICONV is set)"));
    // A Jet file is a whole number of pages: with 4096-byte pages, 10000 bytes leave 1808 over and
    // are refused. Testing the page size first keeps the remainder from dividing by zero.
    if (mdb->fmt->pg_size <= 0 || handle_->fileSize % mdb->fmt->pg_size != 0)
        throw damaged(QStringLiteral("it is cut short"));
    // Must come before the first readRows, whose buffers hold exactly kBindSize bytes each.
    mdb_set_bind_size(mdb, kBindSize);

    // MSysObjects always starts on page 2; an object's first page is the low 24 bits of its Id.
    const JetCatalogObject objects{QStringLiteral("MSysObjects"), MDB_TABLE, kObjectsPage};
    for (const Row &row : readRows(objects, {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Id")})) {
        bool typeOk = false;
        bool idOk = false;
        const int type = row[1] ? row[1]->toInt(&typeOk) : 0;
        const long long id = row[2] ? row[2]->toLongLong(&idOk) : 0;
        // A row without a name, a type or a numeric Id is passed over and does not fail the open.
        // The mask also works for negative Ids: -2147483643 is 0x80000005 in 32 bits and gives
        // page 5.
        if (row[0] && typeOk && idOk)
            handle_->objects.push_back({QString::fromUtf8(*row[0]), type, static_cast<unsigned long>(id) & 0xFFFFFFu});
    }
}

JetReader::~JetReader() = default;

bool JetReader::hasTable(const QString &name) const
{
    return findTable(name) != nullptr;
}

const JetCatalogObject *JetReader::findTable(const QString &name) const
{
    // The first match wins. The pointer returned stays valid as long as the reader, because the
    // list does not change after the constructor.
    for (const JetCatalogObject &object : handle_->objects) {
        if (object.type == MDB_TABLE && object.name.compare(name, Qt::CaseInsensitive) == 0)
            return &object;
    }
    return nullptr;
}

namespace {

// A table with the catalog entry it points into; the entry must outlive the table.
struct OpenTable {
    // Declared before the table so that it is destroyed after it. Being on the heap, it also keeps
    // its address when an OpenTable is moved.
    std::unique_ptr<MdbCatalogEntry> entry;
    Table table;
    MdbTableDef *operator->() const { return table.get(); }
    MdbTableDef *get() const { return table.get(); }
};

OpenTable openTable(MdbHandle *mdb, const QString &path, const JetCatalogObject *object, const QString &name)
{
    const auto damagedTable = [&] {
        return Failure(QStringLiteral("The Access file %1 could not be read: its table %2 is damaged. "
                                      "The file was left as it was.")
                           .arg(quoted(path), quoted(name)));
    };
    // columns() passes its lookup result on unchecked, so an unknown name ends here; rows() tests
    // for it first and gives a message of its own.
    if (!object)
        throw damagedTable();
    OpenTable open;
    open.entry = std::make_unique<MdbCatalogEntry>();
    open.entry->mdb = mdb;
    const QByteArray native = object->name.toUtf8().left(MDB_MAX_OBJ_NAME);
    std::memcpy(open.entry->object_name, native.constData(), static_cast<std::size_t>(native.size()));
    open.entry->object_type = MDB_TABLE;
    open.entry->table_pg = object->page;
    open.table.reset(mdb_read_table(open.entry.get()));
    // Reading the table gives only its definition; the columns must be read too before columnAt
    // may index them.
    if (!open.table || !mdb_read_columns(open.table.get()))
        throw damagedTable();
    return open;
}

// Does no range check: callers keep i below num_cols.
MdbColumn *columnAt(MdbTableDef *table, unsigned int i)
{
    return static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
}

} // namespace

std::vector<JetReader::Column> JetReader::columns(const QString &name) const
{
    const OpenTable table = openTable(handle_->mdb, path_, findTable(name), name);
    std::vector<Column> result;
    for (unsigned int i = 0; i < table->num_cols; ++i) {
        const MdbColumn *col = columnAt(table.get(), i);
        result.push_back({QString::fromUtf8(col->name), kindOf(col->col_type)});
    }
    return result;
}

std::vector<JetReader::Row> JetReader::rows(const QString &name, const std::vector<QString> &wanted) const
{
    const JetCatalogObject *object = findTable(name);
    if (!object)
        throw Failure(
            QStringLiteral("The Access file %1 could not be read: it has no table %2. The file was left as it "
                           "was.")
                .arg(quoted(path_), quoted(name)));
    return readRows(*object, wanted);
}

std::vector<JetReader::Row> JetReader::readRows(const JetCatalogObject &object,
                                                const std::vector<QString> &wanted) const
{
    MdbHandle *mdb = handle_->mdb;
    const QString &name = object.name;
    const OpenTable table = openTable(mdb, path_, &object, name);
    const auto damaged = [&](const QString &why) {
        return Failure(QStringLiteral("The Access file %1 could not be read: %2. The file was left as it was.")
                           .arg(quoted(path_), why));
    };

    const unsigned int columnCount = table->num_cols;
    std::vector<unsigned int> columnOf; // table column of each wanted one
    for (const QString &w : wanted) {
        unsigned int i = 0;
        while (i < columnCount && QString::fromUtf8(columnAt(table.get(), i)->name).compare(w, Qt::CaseInsensitive))
            ++i;
        if (i == columnCount)
            throw damaged(QStringLiteral("the table %1 has no column %2").arg(quoted(name), quoted(w)));
        // Positions follow the order of the wanted names: for Name and Type in a table of Id,
        // Type, Name this gives 2, 1.
        columnOf.push_back(i);
    }

    // libmdb keeps raw pointers into these buffers and lengths, so neither vector may be resized
    // once the columns are bound.
    std::vector<std::vector<char>> buffers(wanted.size(), std::vector<char>(kBindSize));
    std::vector<int> lengths(wanted.size());
    mdb_rewind_table(table.get());
    // libmdb numbers bound columns from 1, hence the added one.
    for (std::size_t k = 0; k < wanted.size(); ++k)
        mdb_bind_column(table.get(), static_cast<int>(columnOf[k]) + 1, buffers[k].data(), &lengths[k]);

    // The bound values cannot tell Null from the empty text; the row's null mask can.
    std::vector<MdbField> fields(columnCount);
    std::vector<bool> isNull(columnCount);
    const std::size_t maxRows = static_cast<std::size_t>(handle_->fileSize) * kMaxRowsPerByte;
    std::vector<Row> result;
    while (mdb_fetch_row(table.get())) {
        // A 400 KiB file allows 409600 rows. Without a limit, damaged pages that link in a ring
        // could keep this loop running and the result growing.
        if (result.size() >= maxRows)
            throw damaged(QStringLiteral("the table %1 is damaged").arg(quoted(name)));
        int start = 0;
        size_t size = 0;
        // The fetch has already moved cur_row on, so the row just read is one back: 3 means row 2.
        // It is looked up in the page the handle still holds, so no other page may be loaded in
        // between. The mask strips the flag bits above the 13-bit offset.
        if (table->cur_row == 0 || mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &size) != 0
            || mdb_crack_row(table.get(), start & 0x1fff, size, fields.data()) != static_cast<int>(columnCount))
            throw damaged(QStringLiteral("a row of the table %1 is damaged").arg(quoted(name)));
        // Boolean columns are skipped below, so they rely on this reset to count as not Null.
        std::fill(isNull.begin(), isNull.end(), false);
        for (const MdbField &field : fields) {
            // A Boolean keeps its value in the null mask: there it means false, not Null.
            if (field.colnum >= 0 && static_cast<unsigned int>(field.colnum) < columnCount
                && columnAt(table.get(), static_cast<unsigned int>(field.colnum))->col_type != MDB_BOOL)
                isNull[static_cast<std::size_t>(field.colnum)] = field.is_null != 0;
        }
        Row row(wanted.size());
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            // The slot stays nullopt, whereas an empty text below becomes a QByteArray of length
            // 0.
            if (isNull[columnOf[k]])
                continue;
            const int length = lengths[k];
            // A value that fills the buffer may have been cut, so the longest accepted is 1048574
            // bytes.
            if (length < 0 || static_cast<std::size_t>(length) >= kBindSize - 1)
                throw damaged(QStringLiteral("a value in the column %1 is too long").arg(quoted(wanted[k])));
            // Copies the bytes, since the next fetch overwrites the buffer.
            row[k] = QByteArray(buffers[k].data(), length);
        }
        result.push_back(std::move(row));
    }
    return result;
}
