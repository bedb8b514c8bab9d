// The record source's cursor for every kind of book: a keyset cursor, like a dynaset, over the
// storage a kind supplies (records/book_storage.h).
//
// Opening reads the keys of "Addresses Query" in its order; the fields of an entry are read by
// key, a page of entries at a time, so a walk from first to last costs about what one scan of
// the table costs. New entries join the end of the key set; deleted ones leave it.
//
// The cursor and the pending entry, written down once:
//
//   position     beforeStart  atEnd  current entry   reached by
//   BeforeFirst  true         false* none            movePrevious from the first entry
//   OnEntry(i)   false        false  keys[i]         moveFirst, moveLast, moveNext, movePrevious, store of a new entry
//   OnDeleted(i) false*       false* none            deleteCurrent; i is the entry that followed the deleted one;
//                                                    also when others' deletion of the current entry is seen
//   AfterLast    false*       true   none            moveNext from the last entry
//   (* true when the book holds no entries)
//
//   pending   begun by          ended by                          what a store writes
//   None      -                 -                                 -
//   Adding    addNew            any move, addNew, edit, close     a new entry of the five box texts
//   Editing   edit, typing      any move, addNew, close           the boxes typed into; a new entry at
//                                                                 the end when the entry is gone
//
// A pending entry into which nothing was typed is dropped rather than stored. A failed store
// throws before the cursor moves, so the pending entry and what was typed stay as they were.
// Delete while adding drops the new entry (it is what the boxes show); while editing it deletes
// the edited entry.
//
// Others on the same book: the rules are Recordset's (records/recordset.h); the cursor keeps them so:
//   - Every move first looks for others' changes (at most once per the kind's interval; an
//     unbroken walk looks once, as it begins). Values read ahead are dropped at once; with no
//     entry pending, the key set is brought up to date: entries added past the last key known
//     join its end, and when entries were deleted the keys are read again, this copy's order
//     kept. While an entry is pending that waits until it is stored or dropped.
//   - A move that lands on an entry the book no longer holds takes it, and the page's other gone
//     entries, out of the key set and goes on in its direction.
//   - A store of an edited entry locks and reads it. Gone: it is stored again as a new entry at
//     the end, with what was typed, the cursor on it, and the notice says so. A field typed into
//     that the book now holds with a value other than the one shown here and other than the one
//     typed: nothing is written, the message quotes the stored value, and that value becomes the
//     one shown, so Done again stores the typed text over it. Fields not typed into are never
//     written.
//
// After every public operation the debug and sanitizer builds check the invariants
// (cursor_invariants.h).
#pragma once

#include "records/book_storage.h"
#include "records/recordset.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KeysetCursor : public Recordset {
public:
    ~KeysetCursor() override;

    void moveFirst() override;
    void moveLast() override;
    void moveNext() override;
    void movePrevious() override;
    void addNew() override;
    void edit() override;
    void deleteCurrent() override;
    bool atEnd() const override;
    bool beforeStart() const override;
    FieldValue fieldValue(const QString &dataField) const override;
    ValueStart fieldStart(std::size_t field) const override;
    std::int64_t currentId() const override;
    bool fieldMatches(std::size_t field, const SearchKeyword &keyword) const override;
    // Where the storage narrows a search, the entries the book says cannot match are passed over
    // unread; those it hands are compared here by the one rule.
    void moveToMatch(std::size_t field, const SearchKeyword &keyword) override;
    void passMatches(std::size_t field, const SearchKeyword &keyword, const std::function<void()> &eachMatch) override;
    void scanEntries(const EntryScan &take) override;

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
    bool isReadOnly() const override
    {
        takeVerdictIfPending();
        return !storage_->readOnlyWhy().isEmpty();
    }
    void close() override;

    // Looks for others' changes now, whatever the time since the last look, and not again until
    // the walk ends.
    void beginUnbrokenWalk() override;
    void endUnbrokenWalk() override { inUnbrokenWalk_ = false; }

    std::size_t entryCount() const { return keys_.size(); }
    // Opened to scan, and every scan so far read the view itself: no key set was read.
    bool keySetUnread() const { return keysDeferred_; }
    // Looks for others' changes now and, with no entry pending, applies them; tells the bound
    // boxes. True when the book changed.
    bool lookForChangesNow();

protected:
    explicit KeysetCursor(std::unique_ptr<BookStorage> storage);
    BookStorage &storage() const { return *storage_; }
    // Reads the key set; the cursor goes to the first entry.
    void loadKeys();
    // Leaves the key set unread until something needs it: the book was opened to be scanned.
    void deferKeys() { keysDeferred_ = true; }
    // For what opening found (a damaged book): said once a notice is set.
    using Recordset::tellWhenHeard;
    // Opening returned before all it checks was in (takeOpeningVerdict): the verdict is waited
    // for before a store, Delete, Add or Edit and when the read-only state is asked; a move or a
    // search takes it once it is in, and goes on without it until then.
    void awaitOpeningVerdict() { verdictPending_ = true; }

private:
    enum class Where { BeforeFirst, OnEntry, OnDeleted, AfterLast };
    enum class Direction { Forward, Backward };
    enum class Stored { AsTyped, AsNewEntry };

    // Inline, as every move and read begins with it.
    void requireOpen() const
    {
        if (!open_)
            throwNotOpen();
    }
    [[noreturn]] static void throwNotOpen();
    // Inline, as every move begins with it: a walk pays the test, not a call.
    void takeVerdictIfPending(Wait wait = Wait::IfNotIn) const
    {
        if (verdictPending_ && takeOpeningVerdict(wait))
            verdictPending_ = false;
    }
    // Reads the first page after the keys: a view that lists entries its table does not hold
    // would show as a book with none, or fewer, so opening refuses it.
    void refuseKeysWithoutEntries();
    void checkInvariants() const;
    // Checks the invariants when the operation ends, by return or by throw.
    class Checked;

    void moveTo(Where where, std::size_t index = 0);
    // Before a move: connects again when needed and looks for others' changes now and then.
    void refresh();
    // Lands on keys_[index], or past entries that are gone in `direction`.
    void landOn(std::size_t index, Direction direction);
    // Takes the page's gone entries out of the key set; returns how many lay before `index`.
    std::size_t dropGoneRows(std::size_t index);
    // Makes keys_[index] a row of the page; returns its slot. Inline, as every read begins with it.
    std::size_t slotOf(std::size_t index) const
    {
        if (index >= pageStart_ && index - pageStart_ < pageCount_)
            return index - pageStart_;
        return readPageWith(index);
    }
    std::size_t readPageWith(std::size_t index) const;
    void dropPage() const;

    // The keys of the entries that match a search, sorted, as the storage narrowed it and the
    // rule compared; null when the storage does not narrow searches. Values read ahead like the
    // page's, they are dropped with it (a walk holds on to its own share).
    using Keys = std::shared_ptr<const std::vector<std::int64_t>>;
    Keys matchedKeys(std::size_t field, const SearchKeyword &keyword) const;

    bool takeChanges(BookStorage::Changes changes);
    void applyWaitingChanges();
    // Others' keys merged into this copy's: its order stays, gone keys leave, new ones join the end.
    void mergeKeys(const std::vector<std::int64_t> &now);
    void appendKeys(const std::vector<std::int64_t> &fresh);

    void storeBegunEntry(); // storePending's work, with an entry added or edited
    Stored writePending(StoreTransaction &transaction, std::int64_t &newKey, QString &conflict);
    void clearPending();

    std::unique_ptr<BookStorage> storage_;
    bool open_ = true;
    mutable bool verdictPending_ = false;
    std::vector<std::int64_t> keys_;
    Where where_ = Where::BeforeFirst;
    std::size_t index_ = 0;

    EditMode pending_ = EditMode::None;
    std::optional<std::int64_t> editedKey_;
    EntryValues editBase_;                  // the stored values of the entry being edited, as shown
    std::array<bool, kFieldCount> typed_{}; // which boxes the user typed into
    std::array<QString, kFieldCount> typedText_;

    // The page: rows [pageStart_, pageStart_ + pageCount_) of keys_, held by the storage.
    mutable std::size_t pageStart_ = 0;
    mutable std::size_t pageCount_ = 0;

    struct MatchedKeys {
        std::size_t field = 0;
        std::string upperKeyword;
        Keys keys;
    };
    mutable std::optional<MatchedKeys> matched_;

    // Others' changes: when last looked for, and what waits for the pending entry to end.
    std::chrono::steady_clock::time_point lastLook_{};
    std::chrono::milliseconds lookInterval_;
    bool inUnbrokenWalk_ = false;
    bool keysDeferred_ = false; // opened to be scanned: the key set is read only if the scan walks
    bool othersAdded_ = false;
    bool othersRemoved_ = false;
    // The greatest key known from reading the book; keys past it are others' additions, less
    // the ones this copy stored since (storedPastMark_).
    std::int64_t mark_ = 0;
    std::vector<std::int64_t> storedPastMark_;

    // What the last invariant check saw of the key set and the mark.
    struct KeySetPrint {
        const std::int64_t *data = nullptr;
        std::size_t size = 0;
        std::int64_t mark = 0;
        std::size_t storedPastMark = 0;
        bool operator==(const KeySetPrint &) const = default;
    };
    mutable KeySetPrint checkedKeys_;
};
