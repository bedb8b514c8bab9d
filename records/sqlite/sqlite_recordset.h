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
//   OnDeleted(i) 0*   0*   none            Delete; i is the entry that followed the deleted one; also
//                                          when another copy's deletion of the current entry is seen
//   AfterLast    0*   -1   none            MoveNext from the last entry
//   (* -1 when the book holds no entries)
//
//   pending   begun by          ended by                          what a store writes
//   None      -                 -                                 -
//   Adding    AddNew            any move, AddNew, Edit, close     INSERT of the five box texts
//   Editing   Edit, typing      any move, AddNew, close           UPDATE of the boxes typed into; an
//                                                                 INSERT at the end when the entry is gone
//
// A pending entry into which nothing was typed is dropped rather than stored. A failed store
// throws before the cursor moves, so the pending entry and what was typed stay as they were.
// Delete while adding drops the new entry (it is what the boxes show); while editing it deletes
// the edited entry.
//
// Another copy of the program on the same file (the rules of Recordset):
//   - Every move first asks the file's data_version (at most once a millisecond); when another
//     copy committed since, the page of values read ahead is dropped and read again. An unbroken
//     walk asks once, as it begins, and its moves not at all.
//   - A move that lands on an entry the file no longer holds takes it, and the other deleted
//     entries of its page, out of the key set and goes on in its direction, so the navigator,
//     the search and Print All never meet it.
//   - A store of an edited entry reads the entry under the write lock. Gone: it is inserted again
//     at the end, with what was typed, the cursor on it, and the notice says so. A field typed
//     into that the file now holds with another value than the one shown here: nothing is
//     written, the message quotes the stored value, and that value becomes the one shown, so
//     Done again stores the typed text over it. Fields not typed into are never written.
//   - Entries that another copy adds are not in this key set; they show after reopening.
//
// Opening, and the books it refuses or opens read-only (each says so in plain words):
//   locked by another program   BookInUse; the data control tries again at the next operation
//   damaged (quick_check, or    read-only for the run; every message names the file and the
//     any CORRUPT/NOTADB later)   sqlite3 .recover command; entries it cannot read refuse the open
//   triggers on Addresses       read-only, naming them; the connection never runs a trigger
//   folder not writable         read-only: the journal needs the folder
//   past the OpenBudget         refused (an endless or very slow view)
// An existing file keeps its journal mode, WAL included; new books are journal_mode=DELETE.
#pragma once

#include "records/recordset.h"
#include "records/sqlite/open_budget.h"
#include "records/sqlite/sqlite_handle.h"

#include <array>
#include <bitset>
#include <chrono>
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
    bool triggers = true;  // SQLITE_DBCONFIG_ENABLE_TRIGGER: off, so no SQL stored in the file runs

    bool operator==(const ConnectionSettings &) const = default;
};

class SqliteRecordset final : public Recordset {
public:
    // Opens the address book `databaseName`, creating a new empty one when no file has that name.
    // Throws Failure, leaving the file untouched, when it is not an SQLite address book.
    // An existing file is never changed by opening it (its journal mode stays as it is); a book
    // that is damaged, holds triggers or lies in a folder that cannot be written opens read-only,
    // saying why at each store. Throws BookInUse when another program keeps the file locked.
    static std::unique_ptr<SqliteRecordset> open(const QString &databaseName, const OpenBudget &budget = {});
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
    std::int64_t currentId() const override;
    bool fieldMatches(std::size_t field, const SearchKeyword &keyword) const override;

    EditMode editMode() const override { return pending_; }
    void setPendingText(std::size_t field, const QString &text) override;
    // Inline, as every move begins with it: a walk pays the test, not a call.
    void storePending() override
    {
        if (pending_ != EditMode::None)
            storeBegunEntry();
    }
    bool hasCurrent() const override;
    bool isEmpty() const override { return keys_.empty(); }
    bool isReadOnly() const override { return !readOnlyWhy_.isEmpty(); }
    QString readOnlyReason() const override;
    void close() override;

    // Asks the file's data_version now, whatever the time since the last ask, and not again until
    // the walk ends.
    void beginUnbrokenWalk() override;
    void endUnbrokenWalk() override { inUnbrokenWalk_ = false; }

    std::size_t entryCount() const { return keys_.size(); }
    // Values read this recently are taken as current without asking the file again: asking costs
    // about 10 us (a lock and a read of the file's header), which a walk over a million entries
    // would pay at every step, while no user acts twice within a millisecond.
    static constexpr std::chrono::milliseconds kValuesFreshFor{1};
    ConnectionSettings connectionSettings() const;

private:
    enum class Where { BeforeFirst, OnEntry, OnDeleted, AfterLast };

    // A field's length in the page cache: -1 for Null, kGone when another copy of the program
    // deleted the entry.
    static constexpr std::int32_t kNull = -1;
    static constexpr std::int32_t kGone = -2;

    struct CachedRow {
        std::int64_t id = 0;
        bool present = true; // false when another copy of the program deleted the entry
        std::array<std::uint32_t, kFieldCount> offset{};
        std::array<std::int32_t, kFieldCount> length{};
    };

    SqliteRecordset(SqliteDb db, QString name, QString readOnlyWhy);
    void loadKeys(std::size_t maxEntries);
    // The sentence a failure of the file is shown with; a damaged file ends storing for the run.
    QString explained(const Failure &failure) const;
    void prepareStatements();
    void requireOpen() const;
    void moveTo(Where where, std::size_t index = 0);
    FieldValue storedField(std::size_t field) const;
    using FieldSet = std::bitset<kFieldCount>;

    // The current entry's row in the page cache, with `field` fetched.
    const CachedRow &currentRow(std::size_t field) const;
    // Moves onto keys_[index], or past entries another copy deleted in the direction of the move.
    void landOn(std::size_t index, bool forward);
    void landOnPresent(std::size_t index, bool forward);
    bool rowPresent(std::size_t index) const;
    // Takes the page's deleted entries out of the key set; returns how many lay before `index`.
    std::size_t dropGoneRows(std::size_t index);
    // Drops the values read ahead when another copy changed the file; inline, as storePending.
    void dropStaleValues() const
    {
        if (!inUnbrokenWalk_)
            askDataVersion();
    }
    void askDataVersion() const;
    void storeBegunEntry(); // storePending's work, with an entry added or edited
    void startPage(std::size_t index) const;
    void fetchPresence() const;
    bool pageIsSorted() const;
    void fetchFields(FieldSet fields) const;
    void invalidatePage() const;
    enum class Stored { AsTyped, AsNewEntry };
    Stored writePending();
    void clearPending();

    SqliteDb db_;
    QString name_;
    // Why nothing is stored (a read-only file, a damaged one, ...); empty while stores are allowed.
    mutable QString readOnlyWhy_;
    mutable bool damaged_ = false;
    bool accessCopy_ = false; // the read-only copy of an Access file
    std::vector<std::int64_t> keys_;
    Where where_ = Where::BeforeFirst;
    std::size_t index_ = 0;

    EditMode pending_ = EditMode::None;
    std::int64_t editedKey_ = 0;
    EntryValues editBase_;                  // the stored values of the entry being edited
    std::array<bool, kFieldCount> typed_{}; // which boxes the user typed into
    std::array<QString, kFieldCount> typedText_;

    // Reads fill the page cache from const accessors: per field, one range scan and one by key;
    // and the same for all five fields at once.
    mutable std::array<Statement, kFieldCount> rangeStmt_, keyStmt_;
    mutable Statement rangeAllStmt_, keyAllStmt_;
    mutable Statement versionStmt_;
    Statement rowStmt_, insertStmt_, updateStmt_, deleteStmt_;

    // PRAGMA data_version as last read: when another copy commits it changes, and every value
    // fetched ahead is dropped.
    mutable std::int64_t dataVersion_ = -1;
    mutable std::chrono::steady_clock::time_point lastVersionCheck_{};
    bool inUnbrokenWalk_ = false;

    // The page: rows [pageStart_, pageStart_ + pageRows_.size()) of keys_. A field is fetched
    // for the whole page the first time it is read, so a walk reading one field scans one column;
    // once a second field of the page is read, every field not fetched yet comes in one scan, and
    // the next page starts with all five, so a walk reading whole entries scans the table once.
    mutable std::size_t pageStart_ = 0;
    mutable std::vector<CachedRow> pageRows_;
    mutable FieldSet pageHas_;   // fetched for the page
    mutable FieldSet pageAsked_; // read on the page (kept over a dropped page: the walk goes on)
    mutable std::size_t lastField_ = 0;
    mutable std::string pageText_;
};
