// The record source over an SQLite address book: a keyset cursor, like a dynaset.
//
// Opening reads the keys of "Addresses Query" in its order; the fields of an entry are fetched
// by key, a page of entries at a time, so a walk from first to last costs about what one scan of
// the table costs. New entries are appended to the open key set; deleted ones leave it.
//
// The cursor and the pending entry, written down once:
//
//   position     BOF  EOF  current entry   reached by
//   BeforeFirst  -1   0*   none            MovePrevious from the first entry
//   OnEntry(i)   0    0    keys[i]         MoveFirst, MoveLast, MoveNext, MovePrevious, store of a new entry
//   OnDeleted(i) 0*   0*   none            Delete; i is the entry that followed the deleted one
//   AfterLast    0*   -1   none            MoveNext from the last entry
//   (* -1 when the book holds no entries)
//
//   pending   begun by          ended by                          what a store writes
//   None      -                 -                                 -
//   Adding    AddNew            any move, AddNew, Edit, close     INSERT of the five box texts
//   Editing   Edit, typing      any move, AddNew, close           UPDATE of the boxes typed into
//
// A pending entry into which nothing was typed is dropped rather than stored. A failed store
// throws before the cursor moves, so the pending entry and what was typed stay as they were.
// Delete while adding drops the new entry (it is what the boxes show); while editing it deletes
// the edited entry.
#pragma once

#include "records/recordset.h"
#include "records/sqlite/sqlite_handle.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// What a connection of the record source runs with, read back from the connection itself.
struct ConnectionSettings {
    int synchronous = 0;    // PRAGMA synchronous: 2 is FULL, a commit is on the disk when it returns
    QString journalMode;    // "delete" for the books this program makes; an existing book keeps its own
    bool defensive = false; // SQLITE_DBCONFIG_DEFENSIVE: SQL cannot corrupt the file on purpose
    bool trustedSchema = true;
    int busyTimeoutMs = 0; // how long a store waits for another copy's lock

    bool operator==(const ConnectionSettings &) const = default;
};

class SqliteRecordset final : public Recordset {
public:
    // Opens the address book `databaseName`, creating a new empty one when no file has that name.
    // Throws Failure, leaving the file untouched, when it is not an SQLite address book.
    static std::unique_ptr<SqliteRecordset> open(const QString &databaseName);
    // Serves a connection that already holds a book (an in-memory copy) and refuses every store;
    // messages name the book `name`.
    static std::unique_ptr<SqliteRecordset> readOnlyOver(SqliteDb db, QString name);
    // Builds the empty schema in an open connection (used for new files and conversions).
    static void createSchema(sqlite3 *db);

    ~SqliteRecordset() override;

    void MoveFirst() override;
    void MoveLast() override;
    void MoveNext() override;
    void MovePrevious() override;
    void AddNew() override;
    void Edit() override;
    void Delete() override;
    std::int16_t EOF_() const override;
    std::int16_t BOF() const override;
    FieldValue Fields(const QString &dataField) const override;
    bool fieldMatches(std::size_t field, const SearchKeyword &keyword) const override;

    EditMode editMode() const override { return pending_; }
    void setPendingText(std::size_t field, const QString &text) override;
    void storePending() override;
    bool hasCurrent() const override;
    bool isEmpty() const override { return keys_.empty(); }
    bool isReadOnly() const override { return readOnly_; }
    void close() override;

    std::size_t entryCount() const { return keys_.size(); }
    ConnectionSettings connectionSettings() const;

private:
    enum class Where { BeforeFirst, OnEntry, OnDeleted, AfterLast };

    // A field's length in the page cache: -1 for Null, kGone when another copy of the program
    // deleted the entry.
    static constexpr std::int32_t kNull = -1;
    static constexpr std::int32_t kGone = -2;

    struct CachedRow {
        std::int64_t id = 0;
        std::array<std::uint32_t, kFieldCount> offset{};
        std::array<std::int32_t, kFieldCount> length{};
    };

    SqliteRecordset(SqliteDb db, QString name, bool readOnly);
    void loadKeys();
    void prepareStatements();
    void requireOpen() const;
    void moveTo(Where where, std::size_t index = 0);
    FieldValue storedField(std::size_t field) const;
    // The current entry's row in the page cache, with `field` fetched.
    const CachedRow &currentRow(std::size_t field) const;
    bool currentIsGone() const;
    void startPage(std::size_t index) const;
    void fetchField(std::size_t field) const;
    void invalidatePage() const;
    void writePending();
    void clearPending();

    SqliteDb db_;
    QString name_;
    bool readOnly_;
    std::vector<std::int64_t> keys_;
    Where where_ = Where::BeforeFirst;
    std::size_t index_ = 0;

    EditMode pending_ = EditMode::None;
    std::int64_t editedKey_ = 0;
    EntryValues editBase_;                  // the stored values of the entry being edited
    std::array<bool, kFieldCount> typed_{}; // which boxes the user typed into
    std::array<QString, kFieldCount> typedText_;

    // Reads fill the page cache from const accessors: per field, one range scan and one by key.
    mutable std::array<Statement, kFieldCount> rangeStmt_, keyStmt_;
    Statement insertStmt_, updateStmt_, deleteStmt_;

    // The page: rows [pageStart_, pageStart_ + pageRows_.size()) of keys_. A field is fetched
    // for the whole page the first time it is read, so a walk reading one field scans one column.
    mutable std::size_t pageStart_ = 0;
    mutable std::vector<CachedRow> pageRows_;
    mutable std::array<bool, kFieldCount> pageHas_{};
    mutable std::string pageText_;
};
