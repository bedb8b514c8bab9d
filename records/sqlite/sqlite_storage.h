// The storage of an SQLite book under the keyset cursor: the keys of the view, a page of entries
// packed as the UTF-8 the file holds (compared by the search without decoding), the file's
// data_version as the mark of other copies' changes, and the store transaction.
//
// A search is narrowed inside SQLite's own scan: a collation of this connection compares each
// stored value with the keyword by the one rule, so the counting pass costs one scan of a column
// and no move of the cursor.
#pragma once

#include "records/book_storage.h"
#include "records/record_failures.h"
#include "records/sqlite/rows_in_one_step.h"
#include "records/sqlite/sqlite_handle.h"

#include <array>
#include <bitset>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a connection of the record source runs with, read back from the connection itself.
struct ConnectionSettings {
    int synchronous = 0;    // PRAGMA synchronous: 2 is FULL, a commit is on the disk when it returns
    QString journalMode;    // "delete" for the books this program makes; an existing book keeps its own
    bool defensive = false; // SQLITE_DBCONFIG_DEFENSIVE: SQL cannot corrupt the file on purpose
    bool trustedSchema = true;
    int busyTimeoutMs = 0; // how long a store waits for another copy's lock
    bool triggers = true;  // SQLITE_DBCONFIG_ENABLE_TRIGGER: off, so no SQL stored in the file runs

    bool operator==(const ConnectionSettings &) const = default;
};

// The sentence parts the storage and the opening both say of a book.
QString capitalized(QString text);
// The command line that recovers a damaged book's entries into a new file beside it.
QString recoveryCommand(const QString &name);
// The window's words for it, in what only the window shows: a store's or a Delete's refusal and
// the notice at opening, all from readOnlyWhy(). A thrown BookDamaged carries the command
// instead, and the window and the tool each say it their own way.
QString recoveryHint(const QString &name);
// What was done with the damaged book is said once: kept open read-only, or not opened at all.
enum class DamagedBookIs { ReadOnlyForTheRun, NotOpened };
QString damagedBook(const QString &name, const QString &reason, DamagedBookIs is = DamagedBookIs::ReadOnlyForTheRun);
BookDamaged damagedBookFailure(const QString &name, const QString &reason,
                               DamagedBookIs is = DamagedBookIs::ReadOnlyForTheRun);
QString folderNotWritable(const QString &name);
bool folderIsWritable(const QString &path);
QString notOpened(const QString &name, const QString &reason);

class SqliteStorage final : public BookStorage {
public:
    // `maxEntries`: opening refuses a view that shows more.
    SqliteStorage(SqliteDb db, QString name, QString readOnlyWhy, std::size_t maxEntries);
    ~SqliteStorage() override;

    // Values read this recently are taken as current without asking the file again: asking
    // costs about 10 us (a lock and a read of the file's header), which a walk over a million
    // entries would pay at every step, while no user acts twice within a millisecond.
    static constexpr std::chrono::milliseconds kValuesFreshFor{1};

    // Found damaged by opening: read-only for the run, saying why.
    void setDamaged(const QString &why);
    // Not checked for damage, as the check itself failed: read-only for the run, saying why.
    void setUnchecked(const QString &why);
    ConnectionSettings connectionSettings() const;
    const QString &name() const { return name_; }
    QString shownName() const override { return name_; }
    // The open connection, or null once closed.
    sqlite3 *connection() const { return db_.get(); }

    const Wording &wording() const override;
    QString readOnlyWhy() const override { return readOnlyWhy_; }
    bool isDamaged() const override { return damaged_; }
    std::vector<std::int64_t> readKeys() override;
    std::vector<std::int64_t> readKeysAfter(std::int64_t mark) override;
    std::size_t pageLength(bool walkingOn) const override;
    void readPage(std::span<const std::int64_t> keys, std::span<const std::int64_t> next) const override;
    bool entryGone(std::size_t slot) const override { return pageRows_[slot].gone; }
    FieldValue value(std::size_t slot, std::size_t field) const override;
    ValueStart valueStart(std::size_t slot, std::size_t field) const override;
    bool matches(std::size_t slot, std::size_t field, const SearchKeyword &keyword) const override;
    bool narrowSearch(std::size_t field, const SearchKeyword &keyword, const Candidate &candidate) override;
    // One scan of the table in ID order, merged with a key set in that order; false for any other.
    bool scanEntries(std::span<const std::int64_t> keys, const EntryScan &take) override;
    bool scanView(const EntryScan &take) override;
    void keepSlots(const std::vector<bool> &keep) const override;
    void dropPage() const override;
    // Others' changes: the file's data_version against the last one read.
    std::chrono::milliseconds lookInterval() const override;
    Changes lookForChanges() override;
    // A store: BEGIN IMMEDIATE; a damaged file or an unwritable folder is said as such.
    std::unique_ptr<StoreTransaction> beginStore() override;
    QString reason(const Failure &failure) const override;
    void close() override;

private:
    class Store;
    using FieldSet = std::bitset<kFieldCount>;

    // A field's length in the page: -1 for Null, kGone when the file no longer holds the entry.
    static constexpr std::int32_t kNull = -1;
    static constexpr std::int32_t kGone = -2;

    // A value longer than this is long: the page holds only its first kValueHeadBytes, which
    // hold more than kValueStartUnits, and the rest is read from the file in pieces when a
    // caller needs it. SQLite refuses to load a long value into a statement's row
    // (SQLITE_LIMIT_LENGTH while the page is read), so a 200 MB value never sits in memory whole
    // for a box or the search.
    static constexpr int kLongValueBytes = 1 << 20;
    static constexpr std::size_t kValueHeadBytes = std::size_t{64} << 10;
    static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

    struct CachedRow {
        std::int64_t id = 0;
        bool gone = false; // another copy of the program deleted the entry
        std::array<std::uint32_t, kFieldCount> offset{};
        std::array<std::int32_t, kFieldCount> length{};
        std::array<std::int64_t, kFieldCount> longBytes{}; // a long value's whole length; 0 for others
        std::array<qsizetype, kFieldCount> longUnits{};    // its length in UTF-16 units, once counted
    };

    // The sentence a failure of the file is shown with; a damaged file ends storing for the run.
    QString explained(const Failure &failure) const;
    // A failed read: a BookDamaged when the file is, else the failure explained.
    [[noreturn]] void throwReadFailure(const Failure &failure) const;
    void prepareStatements();
    // addressbook_matches(value): 1 when the value matches searched_, by the one rule.
    static void compareForSearch(sqlite3_context *context, int count, sqlite3_value **args);
    // The collation addressbook_search: 0 when a value matches the keyword the search bound.
    static int compareSearchCase(void *self, int length1, const void *text1, int length2, const void *text2);
    // 0 for a matching value; else the value orders before the keyword.
    static int orderOfValue(bool matches, bool valueFirst)
    {
        if (matches)
            return 0;
        return valueFirst ? -1 : 1;
    }
    // The values the inline comparison leaves, and the collation's other uses: apart, so that
    // the search's usual path stays small.
    Q_NEVER_INLINE static int compareWholly(const SearchKeyword &keyword, std::string_view value, bool valueFirst);
    Q_NEVER_INLINE static int orderByUpperCase(int length1, const void *text1, int length2, const void *text2);
    // Whether the field's column has text affinity, as the book's schema declares it now.
    bool holdsTextOnly(std::size_t field) const;
    // Hands what `scan` finds after row `after`; false when a long value stopped it.
    bool scanForMatches(Statement &scan, std::int64_t after, const Candidate &candidate, std::int64_t &lastHanded);
    std::vector<std::int64_t> readKeyStatement(Statement &statement);
    // The keys of the plain view, which are the table's, read inside one step (rows_in_one_step.h).
    std::vector<std::int64_t> readTableKeys();
    // Whether the book's view is the one every new book gets, which a scan may read itself.
    bool holdsPlainView();
    // The page's row in `slot`, with `field` fetched. Inline, as every read of a value begins with it.
    const CachedRow &rowWith(std::size_t slot, std::size_t field) const
    {
        pageAsked_[field] = true; // field < kFieldCount, as every caller checked
        if (!pageHas_[field])
            fetchAsked(field);
        lastField_ = field; // only one that could be read carries the presence of later pages
        return pageRows_[slot];
    }
    // Fetches `field` for the page, and every field not fetched yet once a second one was asked.
    void fetchAsked(std::size_t field) const;
    void fetchPresence() const;
    bool pageIsSorted() const;
    // Reads `fields` for the whole page: one range scan when the page is in the table's order,
    // else entry by entry; either one reads a long value's row by its start (keepLongRow).
    void fetchFields(FieldSet fields) const;
    void fetchByRange(FieldSet fields) const;
    // Reads one stretch of the page with `range`, handing each row to `keep(id, valueAt)`; false
    // when a long value stopped it.
    template <typename Keep>
    bool readStretch(Statement &range, const Keep &keep) const;
    // The fields' lengths as for entries the file does not show, until it does.
    void markUnread(FieldSet fields) const;
    // The range statement that returns its rows, for a table not kept in ID order.
    Statement &rangeRowsStatement(std::optional<std::size_t> only) const;
    void fetchByKeys(FieldSet fields) const;
    // The row a statement reads into the page's `slot`: `fields`, as `valueAt(column)` gives them
    // (column 0 is the ID; `only`: the one field of a statement that reads one, found once per
    // page, not per row).
    template <typename ValueAt>
    void keepRow(std::size_t slot, FieldSet fields, std::optional<std::size_t> only, const ValueAt &valueAt) const;
    // A value as SQLite gives it: its text, and its length in bytes or kNull.
    struct StoredValue {
        const char *text;
        int bytes;
    };
    static StoredValue columnText(sqlite3_stmt *stmt, int column);
    static StoredValue argumentText(sqlite3_value *value);
    void keepValue(CachedRow &row, std::size_t field, StoredValue value) const;
    // The fields of the page's row in `slot` one by one, the long ones by their start.
    void keepLongRow(std::size_t slot, FieldSet fields) const;
    // The first row after `id`, read without reading any value; 0 when there is none.
    std::int64_t rowAfter(std::int64_t id) const;
    // A long value of the table's row `id`, in pieces of kPieceBytes from its start: `each` gets
    // each piece and returns false to stop.
    void readPieces(std::int64_t id, std::size_t field, const std::function<bool(std::string_view)> &each) const;
    std::int64_t storedBytes(std::int64_t id, std::size_t field) const;
    std::string wholeValue(std::int64_t id, std::size_t field) const;
    // Whether a long value can match the keyword at all, read only when it can.
    static bool longValueMatches(std::int64_t bytes, const SearchKeyword &keyword);

    SqliteDb db_;
    QString name_;
    // Why nothing is stored (a read-only file, a damaged one, ...); empty while stores are allowed.
    mutable QString readOnlyWhy_;
    mutable bool damaged_ = false;
    std::size_t maxEntries_;

    // Scans that hand their rows over inside one step; registered before any statement uses it.
    mutable RowsInOneStep inStep_;
    // Reads fill the page from const accessors: per field, one range scan and one by key; and the
    // same for all five fields at once.
    mutable std::array<Statement, kFieldCount> rangeStmt_, keyStmt_;
    mutable Statement rangeAllStmt_, keyAllStmt_;
    // A table whose rows SQLite's scan meets in ID order (its ID is the INTEGER PRIMARY KEY) is
    // read inside one step; any other, found so by the rows' order, through these.
    mutable bool tableInIdOrder_ = true;
    mutable std::array<Statement, kFieldCount> rangeRowsStmt_;
    mutable Statement rangeAllRowsStmt_;
    Statement versionStmt_, keysAfterStmt_;
    Statement rowStmt_, insertStmt_, updateStmt_, deleteStmt_;
    // The search: per field, the entries whose value matches, compared by the keyword itself
    // inside SQLite's scan (the collation addressbook_search, which sees searched_); and the
    // same through the function addressbook_matches, which also tells the row it compares.
    // A column of text affinity has a statement of its own, which compares without a cast.
    std::array<Statement, kFieldCount> matchStmt_, textMatchStmt_, carefulMatchStmt_;
    const SearchKeyword *searched_ = nullptr;
    std::string searchedBound_;     // the keyword as bound to the search's statement
    std::int64_t lastSearched_ = 0; // the last row the search's scan compared
    mutable Statement rowAfterStmt_;
    // Long values are read from the file in pieces only where its text is UTF-8 as stored.
    bool piecesAreUtf8_ = false;

    // PRAGMA data_version as last read: when another copy commits it changes.
    std::int64_t dataVersion_ = -1;

    // A field is fetched for the whole page the first time it is read, so a walk reading one
    // field scans one column; once a second field of the page is read, every field not fetched
    // yet comes in one scan, and the next page starts with all five, so a walk reading whole
    // entries scans the table once.
    mutable std::vector<CachedRow> pageRows_;
    mutable FieldSet pageHas_;   // fetched for the page
    mutable FieldSet pageAsked_; // read on the page (kept over a dropped page: the walk goes on)
    mutable std::size_t lastField_ = 0;
    mutable std::string pageText_;
};
