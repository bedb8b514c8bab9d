#include "records/sqlite/sqlite_storage.h"

#include "base/failure.h"
#include "records/record_failures.h"
#include "records/sqlite/sqlite_cards.h"
#include "records/sqlite/sqlite_transaction.h"
#include "records/stored_text.h"
#include "records/view_definition.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// A page of entries read ahead: short where the cursor lands alone (the first entry, moveLast,
// a step back), eight times as long where a walk forward goes on from the page before, so that a
// scan of a big book runs few statements, each with its own read lock. A page before that held
// more text than kLongPageAfterText keeps the next one short, so long values cost no more memory
// than they did with short pages.
constexpr std::size_t kPageSize = 512;
constexpr std::size_t kWalkPageSize = 8 * kPageSize;
constexpr std::size_t kLongPageAfterText = std::size_t{2} << 20;

// Thrown from within a scan that hands its rows over inside one step when a row comes in a lower
// ID than the one before: the table is not kept in ID order (its ID is no INTEGER PRIMARY KEY),
// so SQLite sorts after the scan, and the rows are read again as the sort returns them.
struct RowsOutOfOrder {};

bool isTooBig(const SqliteFailure &failure)
{
    return (failure.code() & 0xff) == SQLITE_TOOBIG;
}

// The one place a long value is met: steps `statement` through its rows, handing each to `row`,
// and resets it; false when a long value stopped it (SQLITE_TOOBIG under a LoadLimit), for the
// caller to read that row by its start. Any other failure throws.
template <typename Row>
bool stepUntilLong(Statement &statement, Row &&row)
{
    try {
        while (statement.step())
            row(statement.get());
        statement.reset(); // a statement left open would hold a read lock on the file
        return true;
    } catch (const SqliteFailure &failure) {
        statement.reset();
        if (!isTooBig(failure))
            throw;
        return false;
    }
}

// The field of `fields` when it holds one only.
template <typename Fields>
std::optional<std::size_t> onlyField(const Fields &fields)
{
    if (fields.count() != 1)
        return std::nullopt;
    std::size_t only = 0;
    while (!fields[only])
        ++only;
    return only;
}

// While it lives, SQLite refuses to load a value longer than `bytes` into a row (SQLITE_TOOBIG)
// rather than reading it whole; a length of 0 leaves the limit as it is.
class LoadLimit {
public:
    LoadLimit(sqlite3 *db, int bytes)
        : db_(db)
        , old_(bytes > 0 ? sqlite3_limit(db, SQLITE_LIMIT_LENGTH, bytes) : -1)
    {
    }
    ~LoadLimit()
    {
        if (old_ >= 0)
            sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, old_);
    }
    LoadLimit(const LoadLimit &) = delete;
    LoadLimit &operator=(const LoadLimit &) = delete;

private:
    sqlite3 *db_;
    int old_;
};

struct BlobCloser {
    void operator()(sqlite3_blob *blob) const { sqlite3_blob_close(blob); }
};

// SQLite's reasons come without a full stop; ours end with one.
QString sentence(const QString &reason)
{
    return reason.endsWith(u'.') ? reason : reason + u'.';
}

} // namespace

QString recoveryCommand(const QString &name)
{
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString recovered =
        info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(" (recovered)") + suffix);
    return QStringLiteral("sqlite3 %1 .recover | sqlite3 %2").arg(quoted(info.absoluteFilePath()), quoted(recovered));
}

QString recoveryHint(const QString &name)
{
    return QStringLiteral("To recover its entries into a new file, close the program and run: %1")
        .arg(recoveryCommand(name));
}

namespace {

FieldValue columnValue(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return textOfUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                      sqlite3_column_bytes(stmt, column));
}

} // namespace

QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString damagedBook(const QString &name, const QString &reason, DamagedBookIs is)
{
    const QString done = is == DamagedBookIs::NotOpened ? QStringLiteral("It was not opened, and was left as it was.")
                                                        : QStringLiteral("Nothing more is stored into it in this run.");
    return QStringLiteral("the address book %1 is damaged (%2). %3")
        .arg(quoted(name), reason.endsWith(u'.') ? reason.chopped(1) : reason, done);
}

BookDamaged damagedBookFailure(const QString &name, const QString &reason, DamagedBookIs is)
{
    return BookDamaged(capitalized(damagedBook(name, reason, is)), recoveryCommand(name));
}

bool folderIsWritable(const QString &path)
{
    return ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) == 0;
}

QString folderNotWritable(const QString &name)
{
    return QStringLiteral("the address book %1 is open read-only, as its folder %2 cannot be written: a store "
                          "writes a journal file beside the book, so the folder must be writable")
        .arg(quoted(name), quoted(QFileInfo(name).absolutePath()));
}

QString notOpened(const QString &name, const QString &reason)
{
    return QStringLiteral("The address book %1 was not opened: %2. The file was left as it was.")
        .arg(quoted(name), reason);
}

// The store transaction: BEGIN IMMEDIATE takes the write lock before anything is read, so what
// lockAndRead reads is what the update changes.
class SqliteStorage::Store final : public StoreTransaction {
public:
    explicit Store(SqliteStorage &storage)
        : storage_(storage)
        , transaction_(storage.db_.get(), QString())
    {
    }

    std::optional<EntryValues> lockAndRead(std::int64_t key) override
    {
        Statement &row = storage_.rowStmt_;
        row.reset();
        row.bindInt(1, key);
        if (!row.step()) {
            row.reset();
            return std::nullopt;
        }
        EntryValues values;
        for (std::size_t f = 0; f < kFieldCount; ++f)
            values[f] = columnValue(row.get(), static_cast<int>(f));
        row.reset();
        return values;
    }

    std::int64_t insert(const EntryValues &values) override
    {
        Statement &insert = storage_.insertStmt_;
        insert.reset();
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            const int column = static_cast<int>(f) + 1;
            values[f] ? insert.bindText(column, *values[f]) : insert.bindNull(column);
        }
        insert.step();
        const std::int64_t key = sqlite3_last_insert_rowid(storage_.db_.get());
        // A new entry has no card: one a program from before cards left behind at a reused ID goes.
        deleteSqliteCard(storage_.db_.get(), key);
        return key;
    }

    void update(std::int64_t key, const std::array<bool, kFieldCount> &typed,
                const std::array<QString, kFieldCount> &values) override
    {
        Statement &update = storage_.updateStmt_;
        update.reset();
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            const int column = static_cast<int>(2 * f) + 1;
            update.bindInt(column, typed[f] ? 1 : 0);
            update.bindText(column + 1, values[f]);
        }
        update.bindInt(11, key);
        update.step();
    }

    void remove(std::int64_t key) override
    {
        Statement &remove = storage_.deleteStmt_;
        remove.reset();
        remove.bindInt(1, key);
        remove.step();
        deleteSqliteCard(storage_.db_.get(), key); // the card the entry came from goes with it
    }

    void commit() override { transaction_.commit(); }

private:
    SqliteStorage &storage_;
    Transaction transaction_;
};

SqliteStorage::SqliteStorage(SqliteDb db, QString name, QString readOnlyWhy, std::size_t maxEntries)
    : db_(std::move(db))
    , name_(std::move(name))
    , readOnlyWhy_(std::move(readOnlyWhy))
    , maxEntries_(maxEntries)
{
    // A committed entry must survive a crash or a power cut.
    execute(db_.get(), "PRAGMA synchronous=FULL", QStringLiteral("The address book could not be opened"));
    prepareStatements();
    Statement encoding(db_.get(), "PRAGMA encoding");
    piecesAreUtf8_ = encoding.step()
                     && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(encoding.get(), 0)), "UTF-8") == 0;
}

SqliteStorage::~SqliteStorage() = default;

const BookStorage::Wording &SqliteStorage::wording() const
{
    static const Wording words{
        QStringLiteral("another copy of the program"),
        QStringLiteral("This entry was deleted by another copy of the program."),
        Wording::ReadOnlyRefusal::StoreNotMade,
    };
    return words;
}

void SqliteStorage::setDamaged(const QString &why)
{
    damaged_ = true;
    readOnlyWhy_ = damagedBook(name_, why) + u' ' + recoveryHint(name_);
}

void SqliteStorage::setUnchecked(const QString &why)
{
    readOnlyWhy_ = QStringLiteral("the address book %1 is open read-only for this run, as it could not be checked "
                                  "for damage (%2)")
                       .arg(quoted(name_), why.endsWith(u'.') ? why.chopped(1) : why);
}

QString SqliteStorage::explained(const Failure &failure) const
{
    const auto *sqlite = dynamic_cast<const SqliteFailure *>(&failure);
    if (sqlite && sqlite->isDamage()) {
        damaged_ = true;
        readOnlyWhy_ = damagedBook(name_, sqlite->message()) + u' ' + recoveryHint(name_);
        return readOnlyWhy_;
    }
    if (sqlite && (sqlite->code() & 0xff) == SQLITE_READONLY && !folderIsWritable(name_)) {
        readOnlyWhy_ = folderNotWritable(name_);
        return sentence(readOnlyWhy_);
    }
    return sentence(failure.message());
}

void SqliteStorage::throwReadFailure(const Failure &failure) const
{
    const QString why = explained(failure);
    const auto *sqlite = dynamic_cast<const SqliteFailure *>(&failure);
    if (sqlite && sqlite->isDamage())
        throw damagedBookFailure(name_, sqlite->message());
    throw Failure(capitalized(why));
}

QString SqliteStorage::reason(const Failure &failure) const
{
    return explained(failure);
}

ConnectionSettings SqliteStorage::connectionSettings() const
{
    if (!db_)
        throw Failure(QStringLiteral("No address book is open."));
    sqlite3 *db = db_.get();
    const auto pragma = [db](const char *sql) {
        Statement read(db, sql);
        read.step();
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read.get(), 0)));
    };
    const auto flag = [db](int option) {
        int on = 0;
        sqlite3_db_config(db, option, -1, &on);
        return on != 0;
    };
    ConnectionSettings settings;
    settings.synchronous = pragma("PRAGMA synchronous").toInt();
    settings.journalMode = pragma("PRAGMA journal_mode");
    settings.defensive = flag(SQLITE_DBCONFIG_DEFENSIVE);
    settings.trustedSchema = flag(SQLITE_DBCONFIG_TRUSTED_SCHEMA);
    settings.busyTimeoutMs = pragma("PRAGMA busy_timeout").toInt();
    settings.triggers = flag(SQLITE_DBCONFIG_ENABLE_TRIGGER);
    return settings;
}

void SqliteStorage::prepareStatements()
{
    sqlite3 *db = db_.get();
    inStep_.registerOn(db); // the page's statements call it
    // Column names come from the fixed field table, never from input; field f is column f + 1
    // of the statements that read all five.
    std::string allColumns;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const std::string column = kEntryFields[f].dataField;
        allColumns += ", " + column;
        rangeStmt_[f] = Statement(db, ("SELECT 1 FROM Addresses WHERE ID BETWEEN ?1 AND ?2 AND addressbook_keep(ID, "
                                       + column + ") ORDER BY ID")
                                          .c_str());
        keyStmt_[f] = Statement(db, ("SELECT ID, " + column + " FROM Addresses WHERE ID = ?1").c_str());
    }
    rangeAllStmt_ = Statement(db, ("SELECT 1 FROM Addresses WHERE ID BETWEEN ?1 AND ?2 AND addressbook_keep(ID"
                                   + allColumns + ") ORDER BY ID")
                                      .c_str());
    keyAllStmt_ = Statement(db, ("SELECT ID" + allColumns + " FROM Addresses WHERE ID = ?1").c_str());
    // Only statements of this program can call it (direct only): nothing stored in a file can.
    const int registered =
        sqlite3_create_function_v2(db, "addressbook_matches", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, this,
                                   &SqliteStorage::compareForSearch, nullptr, nullptr, nullptr);
    const int collation = sqlite3_create_collation_v2(db, "addressbook_search", SQLITE_UTF8, this,
                                                      &SqliteStorage::compareSearchCase, nullptr);
    if (registered != SQLITE_OK || collation != SQLITE_OK)
        throw SqliteFailure(QStringLiteral("The address book could not be opened: %1.").arg(sqliteError(db)),
                            registered != SQLITE_OK ? registered : collation);
    versionStmt_ = Statement(db, "PRAGMA data_version");
    keysAfterStmt_ = Statement(db, R"(SELECT ID FROM "Addresses Query" WHERE ID > ?1)");
    rowStmt_ = Statement(db, "SELECT FirstName, LastName, Address, City, StateOrProvince FROM Addresses WHERE ID = ?1");
    rowAfterStmt_ = Statement(db, "SELECT ID FROM Addresses WHERE ID > ?1 ORDER BY ID LIMIT 1");
    if (!readOnlyWhy_.isEmpty())
        return;
    insertStmt_ = Statement(db, "INSERT INTO Addresses (FirstName, LastName, Address, City, StateOrProvince) "
                                "VALUES (?1, ?2, ?3, ?4, ?5)");
    // Only the boxes the user typed into are written; the others keep what the file holds.
    updateStmt_ = Statement(db, "UPDATE Addresses SET "
                                "FirstName = CASE WHEN ?1 THEN ?2 ELSE FirstName END, "
                                "LastName = CASE WHEN ?3 THEN ?4 ELSE LastName END, "
                                "Address = CASE WHEN ?5 THEN ?6 ELSE Address END, "
                                "City = CASE WHEN ?7 THEN ?8 ELSE City END, "
                                "StateOrProvince = CASE WHEN ?9 THEN ?10 ELSE StateOrProvince END "
                                "WHERE ID = ?11");
    deleteStmt_ = Statement(db, "DELETE FROM Addresses WHERE ID = ?1");
}

void SqliteStorage::compareForSearch(sqlite3_context *context, int, sqlite3_value **args)
{
    auto *storage = static_cast<SqliteStorage *>(sqlite3_user_data(context));
    storage->lastSearched_ = sqlite3_value_int64(args[0]);
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(args[1]));
    const auto bytes = static_cast<std::size_t>(sqlite3_value_bytes(args[1]));
    // A Null never matches; anything else is read as fieldValue() reads it, as the text SQLite gives.
    const bool matches = storage->searched_ && text && storage->searched_->matchesUtf8(std::string_view(text, bytes));
    sqlite3_result_int(context, matches ? 1 : 0);
}

int SqliteStorage::compareSearchCase(void *self, int length1, const void *text1, int length2, const void *text2)
{
    const auto *storage = static_cast<const SqliteStorage *>(self);
    // The search's own statement compares each value with the keyword it bound, which SQLite
    // hands as it was bound (the same bytes at the same place): that side is the keyword. A value
    // that does not match orders before the keyword, so that "value >= keyword" holds for the
    // matching ones alone. The usual value is decided inline, at about the cost of a memcmp.
    const char *bound = storage->searchedBound_.data();
    if (!storage->searched_ || (text1 != bound && text2 != bound))
        return orderByUpperCase(length1, text1, length2, text2);
    const bool valueFirst = text2 == bound;
    const std::string_view value =
        valueFirst ? std::string_view(static_cast<const char *>(text1), static_cast<std::size_t>(length1))
                   : std::string_view(static_cast<const char *>(text2), static_cast<std::size_t>(length2));
    const std::optional<bool> quick = storage->searched_->quickAnswer(value);
    if (!quick)
        return compareWholly(*storage->searched_, value, valueFirst);
    return orderOfValue(*quick, valueFirst);
}

int SqliteStorage::compareWholly(const SearchKeyword &keyword, std::string_view value, bool valueFirst)
{
    return orderOfValue(keyword.matchesUtf8(value), valueFirst);
}

int SqliteStorage::orderByUpperCase(int length1, const void *text1, int length2, const void *text2)
{
    // Anything else that names the collation orders by the upper case of both, by the same rule.
    const QString upperOne = searchCase(textOfUtf8(static_cast<const char *>(text1), length1));
    const QString upperTwo = searchCase(textOfUtf8(static_cast<const char *>(text2), length2));
    return upperOne.compare(upperTwo);
}

bool SqliteStorage::holdsTextOnly(std::size_t field) const
{
    const char *declared = nullptr;
    if (sqlite3_table_column_metadata(db_.get(), nullptr, "Addresses", kEntryFields[field].dataField, &declared,
                                      nullptr, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return false;
    // SQLite's own rule for a column's affinity from its declared type: text affinity when the
    // type names no INT and names CHAR, CLOB or TEXT.
    const QByteArray type = QByteArray(declared ? declared : "").toUpper();
    return !type.contains("INT") && (type.contains("CHAR") || type.contains("CLOB") || type.contains("TEXT"));
}

bool SqliteStorage::scanForMatches(Statement &scan, std::int64_t after, const Candidate &candidate,
                                   std::int64_t &lastHanded)
{
    scan.reset();
    scan.bindInt(1, after);
    // Bound where it lies, so that the collation knows the keyword by its place.
    if (sqlite3_bind_parameter_count(scan.get()) == 2)
        sqlite3_bind_text(scan.get(), 2, searchedBound_.data(), static_cast<int>(searchedBound_.size()), SQLITE_STATIC);
    return stepUntilLong(scan, [&](sqlite3_stmt *stmt) {
        const std::int64_t id = sqlite3_column_int64(stmt, 0);
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
        candidate(id, std::string_view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1))));
        lastHanded = id;
    });
}

bool SqliteStorage::narrowSearch(std::size_t field, const SearchKeyword &keyword, const Candidate &candidate)
{
    try {
        const std::string column = kEntryFields[field].dataField;
        // A column of text affinity holds no numbers (SQLite stores a number written to it as its
        // text), only texts, blobs and Nulls. Its values are compared as they lie: SQLite orders
        // every blob after every text without calling the collation, so "value >= keyword" lets
        // the blobs through, for the cursor to compare by the one rule as the candidates they are.
        const bool textOnly = holdsTextOnly(field);
        Statement &match = textOnly ? textMatchStmt_[field] : matchStmt_[field];
        if (!match && textOnly) {
            match = Statement(db_.get(), ("SELECT ID, " + column + " FROM Addresses WHERE ID > ?1 AND " + column
                                          + " >= ?2 COLLATE addressbook_search ORDER BY ID")
                                             .c_str());
        }
        if (!match) {
            // Any other column's value is compared as the text SQLite gives for it (a number, or
            // bytes stored as a blob, as fieldValue() reads them), at the cost of a cast per value.
            match = Statement(db_.get(), ("SELECT ID, " + column + " FROM Addresses WHERE ID > ?1 AND CAST(" + column
                                          + " AS TEXT) = ?2 COLLATE addressbook_search ORDER BY ID")
                                             .c_str());
        }
        if (!carefulMatchStmt_[field]) {
            // The same through a function that is handed each row first, so that when a long value
            // stops the scan, the row it stopped at is the one after the last it compared.
            carefulMatchStmt_[field] = Statement(
                db_.get(), ("SELECT ID, " + column + " FROM Addresses WHERE ID > ?1 AND addressbook_matches(ID, "
                            + column + ") ORDER BY ID")
                               .c_str());
        }
        Statement &careful = carefulMatchStmt_[field];
        searched_ = &keyword;
        searchedBound_ = keyword.upperUtf8();
        const auto done = qScopeGuard([this, &match, &careful] {
            match.reset(); // a statement left open would hold a read lock on the file
            careful.reset();
            searched_ = nullptr;
        });
        const LoadLimit limit(db_.get(), piecesAreUtf8_ ? kLongValueBytes : 0);
        std::int64_t lastHanded = std::numeric_limits<std::int64_t>::min();
        for (std::int64_t from = lastHanded;;) {
            if (scanForMatches(match, from, candidate, lastHanded))
                return true;
            // A long value stopped the scan after the last row handed: the careful scan finds it.
            lastSearched_ = lastHanded;
            if (scanForMatches(careful, lastHanded, candidate, lastHanded))
                return true;
            const std::int64_t longRow = rowAfter(lastSearched_);
            if (longRow == 0)
                return true;
            const std::int64_t bytes = storedBytes(longRow, field);
            if (longValueMatches(bytes, keyword)) {
                const std::string whole = wholeValue(longRow, field);
                candidate(longRow, whole);
            }
            from = longRow;
            lastHanded = longRow;
        }
    } catch (const SqliteFailure &failure) {
        throw Failure(capitalized(explained(failure)));
    }
}

namespace {

// The row `scan` stands on (its ID, then the five fields) as the bytes it stores; bytes that are
// no UTF-8 go on as value() decodes them, kept in `mended`.
Utf8Entry scannedEntry(sqlite3_stmt *scan, std::array<QByteArray, kFieldCount> &mended)
{
    Utf8Entry entry;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const int column = static_cast<int>(f) + 1;
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(scan, column));
        if (!text && sqlite3_column_type(scan, column) == SQLITE_NULL)
            continue;
        entry[f] = scannedUtf8(text ? text : "", sqlite3_column_bytes(scan, column), mended[f]);
    }
    return entry;
}

// The view every new or converted book gets, as SQLite keeps its text, its white space
// collapsed: every entry of the table, each value as stored, in ID order.
constexpr std::string_view kPlainView = "CREATE VIEW \"Addresses Query\" AS SELECT ID, FirstName, LastName, Address, "
                                        "City, StateOrProvince FROM Addresses ORDER BY ID";

} // namespace

bool SqliteStorage::scanEntries(std::span<const std::int64_t> keys, const EntryScan &take)
{
    if (!std::is_sorted(keys.begin(), keys.end()))
        return false;
    try {
        // Its own statement, finalized on every way out: one left open would hold a read lock.
        Statement scan(db_.get(), "SELECT ID, FirstName, LastName, Address, City, StateOrProvince FROM Addresses "
                                  "WHERE ID BETWEEN ?1 AND ?2 ORDER BY ID");
        scan.bindInt(1, keys.front());
        scan.bindInt(2, keys.back());
        auto next = keys.begin();
        std::array<QByteArray, kFieldCount> mended;
        while (scan.step()) {
            const std::int64_t id = sqlite3_column_int64(scan.get(), 0);
            while (next != keys.end() && *next < id)
                ++next;
            if (next == keys.end() || *next != id)
                continue;
            take(id, scannedEntry(scan.get(), mended));
        }
        return true;
    } catch (const SqliteFailure &failure) {
        throw Failure(capitalized(explained(failure)));
    }
}

bool SqliteStorage::holdsPlainView()
{
    Statement view(db_.get(), "SELECT sql FROM sqlite_schema WHERE type = 'view' AND name = 'Addresses Query'");
    if (!view.step())
        return false;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(view.get(), 0));
    return text && collapsedSpace(text) == kPlainView;
}

bool SqliteStorage::scanView(const EntryScan &take)
{
    try {
        // A view of its own may list IDs the table lacks, list one twice, or show values other
        // than the table's: only the key set read first, and its checks, serve it as a walk would.
        if (!holdsPlainView())
            return false;
        // Its own statement, finalized on every way out: one left open would hold a read lock.
        Statement scan(db_.get(), R"(SELECT ID, FirstName, LastName, Address, City, StateOrProvince
                                     FROM "Addresses Query")");
        std::array<QByteArray, kFieldCount> mended;
        std::size_t count = 0;
        while (scan.step()) {
            if (count++ == maxEntries_)
                throw Failure(notOpened(name_, QStringLiteral("it shows more than %1 entries").arg(maxEntries_)));
            take(sqlite3_column_int64(scan.get(), 0), scannedEntry(scan.get(), mended));
        }
        return true;
    } catch (const SqliteFailure &failure) {
        // The scan stands for the key read opening does: a lock or damage it meets is said as
        // opening says it.
        if (failure.isBusy())
            throw BookInUse::of(name_, failure.message());
        if (failure.isDamage())
            throw damagedBookFailure(name_, failure.message(), DamagedBookIs::NotOpened);
        throw Failure(capitalized(explained(failure)));
    }
}

std::vector<std::int64_t> SqliteStorage::readKeyStatement(Statement &statement)
{
    std::vector<std::int64_t> keys;
    while (statement.step()) {
        if (keys.size() == maxEntries_)
            throw Failure(notOpened(name_, QStringLiteral("it shows more than %1 entries").arg(maxEntries_)));
        keys.push_back(sqlite3_column_int64(statement.get(), 0));
    }
    statement.reset(); // a statement left open would hold a read lock on the file
    return keys;
}

std::vector<std::int64_t> SqliteStorage::readKeys()
{
    if (tableInIdOrder_ && holdsPlainView()) {
        try {
            return readTableKeys();
        } catch (const RowsOutOfOrder &) {
            tableInIdOrder_ = false;
        }
    }
    Statement keys(db_.get(), R"(SELECT ID FROM "Addresses Query")");
    return readKeyStatement(keys);
}

std::vector<std::int64_t> SqliteStorage::readTableKeys()
{
    // The plain view lists every row of the table in ID order: the table's keys, read in one step.
    Statement scan(db_.get(), "SELECT 1 FROM Addresses WHERE addressbook_keep(ID) ORDER BY ID");
    std::vector<std::int64_t> keys;
    auto keep = [&](sqlite3_value **values) {
        const std::int64_t id = sqlite3_value_int64(values[0]);
        if (!keys.empty() && id < keys.back())
            throw RowsOutOfOrder{};
        if (keys.size() == maxEntries_)
            throw Failure(notOpened(name_, QStringLiteral("it shows more than %1 entries").arg(maxEntries_)));
        keys.push_back(id);
    };
    inStep_.run(scan, keep);
    return keys;
}

std::vector<std::int64_t> SqliteStorage::readKeysAfter(std::int64_t mark)
{
    try {
        keysAfterStmt_.reset();
        keysAfterStmt_.bindInt(1, mark);
        return readKeyStatement(keysAfterStmt_);
    } catch (const SqliteFailure &failure) {
        keysAfterStmt_.reset();
        throwReadFailure(failure);
    }
}

std::chrono::milliseconds SqliteStorage::lookInterval() const
{
    return kValuesFreshFor;
}

BookStorage::Changes SqliteStorage::lookForChanges()
{
    versionStmt_.reset();
    try {
        versionStmt_.step();
    } catch (const SqliteFailure &failure) {
        throwReadFailure(failure);
    }
    const std::int64_t version = sqlite3_column_int64(versionStmt_.get(), 0);
    versionStmt_.reset(); // a statement left open would hold a read lock on the file
    if (version == dataVersion_)
        return {};
    dataVersion_ = version;
    // The file tells that another copy committed, not what: entries it deleted are found as the
    // pages are read, those it added past the last key known are read at once.
    return {.stale = true, .added = true, .removed = false};
}

std::unique_ptr<StoreTransaction> SqliteStorage::beginStore()
{
    return std::make_unique<Store>(*this);
}

void SqliteStorage::close()
{
    rangeStmt_ = {};
    keyStmt_ = {};
    rangeAllStmt_ = {};
    rangeRowsStmt_ = {};
    rangeAllRowsStmt_ = {};
    keyAllStmt_ = {};
    versionStmt_ = {};
    keysAfterStmt_ = {};
    rowStmt_ = {};
    rowAfterStmt_ = {};
    insertStmt_ = {};
    updateStmt_ = {};
    deleteStmt_ = {};
    matchStmt_ = {};
    carefulMatchStmt_ = {};
    db_.reset();
}

std::size_t SqliteStorage::pageLength(bool walkingOn) const
{
    return walkingOn && pageText_.size() <= kLongPageAfterText ? kWalkPageSize : kPageSize;
}

void SqliteStorage::readPage(std::span<const std::int64_t> keys, std::span<const std::int64_t>) const
{
    // Only the keys are set: a field's offset and length are read once pageHas_ says it is fetched.
    pageRows_.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        pageRows_[i].id = keys[i];
    pageText_.clear();
    pageHas_.reset();
    try {
        fetchPresence();
    } catch (const SqliteFailure &failure) {
        dropPage();
        throwReadFailure(failure);
    }
}

FieldValue SqliteStorage::value(std::size_t slot, std::size_t field) const
{
    const CachedRow *read = nullptr;
    try {
        read = &rowWith(slot, field);
    } catch (const SqliteFailure &failure) {
        throwReadFailure(failure);
    }
    if (read->length[field] < 0)
        return std::nullopt;
    if (read->longBytes[field] > 0) {
        try {
            const std::string whole = wholeValue(read->id, field);
            return textOfUtf8(whole.data(), static_cast<qsizetype>(whole.size()));
        } catch (const SqliteFailure &failure) {
            throw Failure(capitalized(explained(failure)));
        }
    }
    return decodedValue(pageText_.data() + read->offset[field], read->length[field]);
}

ValueStart SqliteStorage::valueStart(std::size_t slot, std::size_t field) const
{
    const CachedRow *read = nullptr;
    try {
        read = &rowWith(slot, field);
        if (read->longBytes[field] == 0)
            return ValueStart::whole(value(slot, field));
        CachedRow &row = pageRows_[slot];
        if (row.longUnits[field] == 0) {
            // Counted once per page, piece by piece, as the whole would be decoded.
            Utf8LengthCounter counter;
            readPieces(row.id, field, [&counter](std::string_view piece) {
                counter.add(piece.data(), static_cast<qsizetype>(piece.size()));
                return true;
            });
            const qsizetype units = counter.finish();
            row.longUnits[field] = units;
        }
        const QString start = textOfUtf8(pageText_.data() + row.offset[field], row.length[field]);
        return {start, row.longUnits[field]};
    } catch (const SqliteFailure &failure) {
        throw Failure(capitalized(explained(failure)));
    }
}

bool SqliteStorage::matches(std::size_t slot, std::size_t field, const SearchKeyword &keyword) const
{
    const CachedRow *row = nullptr;
    try {
        row = &rowWith(slot, field);
    } catch (const Failure &) {
        return keyword.matches(value(slot, field)); // reads again, and says why
    }
    const std::int32_t length = row->length[field];
    if (length < 0)
        return false; // Null, or an entry that is gone
    if (row->longBytes[field] > 0) {
        try {
            return longValueMatches(row->longBytes[field], keyword) && keyword.matchesUtf8(wholeValue(row->id, field));
        } catch (const SqliteFailure &) {
            return keyword.matches(value(slot, field)); // reads again, and says why
        }
    }
    return keyword.matchesUtf8(
        std::string_view(pageText_).substr(row->offset[field], static_cast<std::size_t>(length)));
}

void SqliteStorage::keepSlots(const std::vector<bool> &keep) const
{
    std::size_t kept = 0;
    for (std::size_t slot = 0; slot < pageRows_.size(); ++slot) {
        if (keep[slot])
            pageRows_[kept++] = pageRows_[slot];
    }
    pageRows_.resize(kept);
}

void SqliteStorage::fetchAsked(std::size_t field) const
{
    fetchFields(pageAsked_.count() > 1 ? ~pageHas_ : FieldSet().set(field));
}

void SqliteStorage::fetchPresence() const
{
    // What the walk read of the last page comes with this one: one field for a search, so it
    // still scans one column, or all five for a walk that reads whole entries.
    const FieldSet fields = pageAsked_.count() > 1 ? FieldSet().set() : FieldSet().set(lastField_);
    pageAsked_.reset();
    fetchFields(fields);
    for (CachedRow &row : pageRows_)
        row.gone = row.length[lastField_] == kGone;
}

bool SqliteStorage::pageIsSorted() const
{
    return std::is_sorted(pageRows_.begin(), pageRows_.end(),
                          [](const CachedRow &a, const CachedRow &b) { return a.id < b.id; });
}

SqliteStorage::StoredValue SqliteStorage::columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    if (!text && sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return {nullptr, kNull};
    return {text ? text : "", sqlite3_column_bytes(stmt, column)};
}

SqliteStorage::StoredValue SqliteStorage::argumentText(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!text && sqlite3_value_type(value) == SQLITE_NULL)
        return {nullptr, kNull};
    return {text ? text : "", sqlite3_value_bytes(value)};
}

void SqliteStorage::keepValue(CachedRow &row, std::size_t field, StoredValue value) const
{
    row.longBytes[field] = 0;
    row.longUnits[field] = 0;
    const int bytes = value.bytes;
    if (bytes == kNull) {
        row.length[field] = kNull;
        return;
    }
    const char *text = value.text;
    row.offset[field] = static_cast<std::uint32_t>(pageText_.size());
    row.length[field] = bytes;
    pageText_.append(text, static_cast<std::size_t>(bytes));
}

void SqliteStorage::keepLongRow(std::size_t slot, FieldSet fields) const
{
    CachedRow &row = pageRows_[slot];
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (!fields[f])
            continue;
        Statement &byKey = keyStmt_[f];
        byKey.reset();
        byKey.bindInt(1, row.id);
        if (stepUntilLong(byKey, [&](sqlite3_stmt *stmt) { keepValue(row, f, columnText(stmt, 1)); }))
            continue;
        // Only its start comes into the page.
        std::string head;
        readPieces(row.id, f, [&head](std::string_view piece) {
            head.assign(piece.substr(0, kValueHeadBytes));
            return false;
        });
        row.offset[f] = static_cast<std::uint32_t>(pageText_.size());
        row.length[f] = static_cast<std::int32_t>(head.size());
        row.longBytes[f] = storedBytes(row.id, f);
        row.longUnits[f] = 0;
        pageText_ += head;
    }
}

std::int64_t SqliteStorage::rowAfter(std::int64_t id) const
{
    rowAfterStmt_.reset();
    rowAfterStmt_.bindInt(1, id);
    const std::int64_t next = rowAfterStmt_.step() ? sqlite3_column_int64(rowAfterStmt_.get(), 0) : 0;
    rowAfterStmt_.reset();
    return next;
}

void SqliteStorage::readPieces(std::int64_t id, std::size_t field,
                               const std::function<bool(std::string_view)> &each) const
{
    sqlite3_blob *raw = nullptr;
    const int opened = sqlite3_blob_open(db_.get(), "main", "Addresses", kEntryFields[field].dataField, id, 0, &raw);
    const std::unique_ptr<sqlite3_blob, BlobCloser> blob(raw);
    if (opened != SQLITE_OK)
        throw SqliteFailure(QStringLiteral("The address book could not be read: %1.").arg(sqliteError(db_.get())),
                            opened);
    const int bytes = sqlite3_blob_bytes(raw);
    std::string piece;
    for (int at = 0; at < bytes;) {
        const int length = std::min(bytes - at, static_cast<int>(kPieceBytes));
        piece.resize(static_cast<std::size_t>(length));
        const int read = sqlite3_blob_read(raw, piece.data(), length, at);
        if (read != SQLITE_OK)
            throw SqliteFailure(QStringLiteral("The address book could not be read: %1.").arg(sqliteError(db_.get())),
                                read);
        if (!each(piece))
            return;
        at += length;
    }
}

std::int64_t SqliteStorage::storedBytes(std::int64_t id, std::size_t field) const
{
    sqlite3_blob *raw = nullptr;
    const int opened = sqlite3_blob_open(db_.get(), "main", "Addresses", kEntryFields[field].dataField, id, 0, &raw);
    const std::unique_ptr<sqlite3_blob, BlobCloser> blob(raw);
    if (opened != SQLITE_OK)
        throw SqliteFailure(QStringLiteral("The address book could not be read: %1.").arg(sqliteError(db_.get())),
                            opened);
    return sqlite3_blob_bytes(raw);
}

std::string SqliteStorage::wholeValue(std::int64_t id, std::size_t field) const
{
    std::string whole;
    readPieces(id, field, [&whole](std::string_view piece) {
        whole += piece;
        return true;
    });
    return whole;
}

bool SqliteStorage::longValueMatches(std::int64_t bytes, const SearchKeyword &keyword)
{
    return bytes <= static_cast<std::int64_t>(keyword.longestMatchingUtf8());
}

void SqliteStorage::fetchFields(FieldSet fields) const
{
    markUnread(fields);
    if (!pageRows_.empty()) {
        // A long value stops a statement (SQLITE_TOOBIG) instead of coming whole; its row is read
        // field by field, the long one by its start, and the statement goes on after it.
        const LoadLimit limit(db_.get(), piecesAreUtf8_ ? kLongValueBytes : 0);
        if (!pageIsSorted()) {
            fetchByKeys(fields);
        } else {
            try {
                fetchByRange(fields);
            } catch (const RowsOutOfOrder &) {
                tableInIdOrder_ = false;
                markUnread(fields);
                fetchByRange(fields);
            }
        }
    }
    pageHas_ |= fields;
}

void SqliteStorage::markUnread(FieldSet fields) const
{
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (!fields[f])
            continue;
        for (CachedRow &row : pageRows_)
            row.length[f] = kGone; // until the file shows the entry
    }
}

Statement &SqliteStorage::rangeRowsStatement(std::optional<std::size_t> only) const
{
    Statement &range = only ? rangeRowsStmt_[*only] : rangeAllRowsStmt_;
    if (!range) {
        std::string columns;
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            if (!only || f == *only)
                columns += std::string(", ") + kEntryFields[f].dataField;
        }
        range = Statement(db_.get(),
                          ("SELECT ID" + columns + " FROM Addresses WHERE ID BETWEEN ?1 AND ?2 ORDER BY ID").c_str());
    }
    return range;
}

template <typename ValueAt>
void SqliteStorage::keepRow(std::size_t slot, FieldSet fields, std::optional<std::size_t> only,
                            const ValueAt &valueAt) const
{
    CachedRow &row = pageRows_[slot];
    // One field is read through its own statement (column 1); more through the one of all five.
    if (only) {
        keepValue(row, *only, valueAt(1));
        return;
    }
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (fields[f])
            keepValue(row, f, valueAt(static_cast<int>(f) + 1));
    }
}

template <typename Keep>
bool SqliteStorage::readStretch(Statement &range, const Keep &keep) const
{
    if (!tableInIdOrder_) {
        return stepUntilLong(range, [&](sqlite3_stmt *stmt) {
            keep(sqlite3_column_int64(stmt, 0), [stmt](int column) { return columnText(stmt, column); });
        });
    }
    // Each row is kept as SQLite's scan meets it, inside one step (rows_in_one_step.h).
    auto take = [&](sqlite3_value **values) {
        keep(sqlite3_value_int64(values[0]), [values](int column) { return argumentText(values[column]); });
    };
    try {
        inStep_.run(range, take);
        return true;
    } catch (const SqliteFailure &failure) {
        if (!isTooBig(failure))
            throw;
        return false;
    }
}

void SqliteStorage::fetchByRange(FieldSet fields) const
{
    // One range scan for the whole page, merged with the keys (both ascending).
    const std::optional<std::size_t> only = onlyField(fields);
    Statement &range = !tableInIdOrder_ ? rangeRowsStatement(only) : only ? rangeStmt_[*only] : rangeAllStmt_;
    const std::size_t count = pageRows_.size();
    const std::int64_t high = pageRows_.back().id;
    std::size_t slot = 0;
    const auto seek = [&](std::int64_t id) {
        while (slot < count && pageRows_[slot].id < id)
            ++slot;
        return slot < count && pageRows_[slot].id == id;
    };
    for (std::int64_t from = pageRows_.front().id;;) {
        range.reset();
        range.bindInt(1, from);
        range.bindInt(2, high);
        std::int64_t last = from - 1;
        if (readStretch(range, [&](std::int64_t id, const auto &valueAt) {
                if (id < last)
                    throw RowsOutOfOrder{}; // only where the table is read inside one step
                last = id;
                if (seek(id))
                    keepRow(slot, fields, only, valueAt);
            }))
            return;
        // The row after the last one read holds the long value.
        const std::int64_t longRow = rowAfter(last);
        if (longRow != 0 && seek(longRow))
            keepLongRow(slot, fields);
        if (longRow == 0 || longRow >= high)
            return;
        from = longRow + 1;
    }
}

void SqliteStorage::fetchByKeys(FieldSet fields) const
{
    // Entry by entry, for a page in another order than the table's.
    const std::optional<std::size_t> only = onlyField(fields);
    Statement &byKey = only ? keyStmt_[*only] : keyAllStmt_;
    for (std::size_t slot = 0; slot < pageRows_.size(); ++slot) {
        byKey.reset();
        byKey.bindInt(1, pageRows_[slot].id);
        if (!stepUntilLong(byKey, [&](sqlite3_stmt *stmt) {
                return keepRow(slot, fields, only, [stmt](int column) { return columnText(stmt, column); });
            }))
            keepLongRow(slot, fields);
    }
}

void SqliteStorage::dropPage() const
{
    pageRows_.clear();
    pageText_.clear();
    pageHas_.reset();
}
