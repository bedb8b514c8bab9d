// What a kind of book supplies to the keyset cursor (records/keyset_cursor.h): storage only.
// The cursor owns the key set, the position, the pending entry and every rule about other
// copies; a storage reads keys and pages of entries, tells what others changed and stores in one
// transaction. Every failure it throws is a Failure in plain words naming the book.
#pragma once

#include "base/failure.h"
#include "records/entry_fields.h"
#include "records/search_case.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// One write transaction of a store or a Delete; rolled back unless committed.
class StoreTransaction {
public:
    virtual ~StoreTransaction() = default;
    // Locks entry `key` until the commit and reads its five fields; nullopt when it is gone.
    virtual std::optional<EntryValues> lockAndRead(std::int64_t key) = 0;
    // Stores a new entry after the last one; returns its key.
    virtual std::int64_t insert(const EntryValues &values) = 0;
    // Writes `values[f]` into entry `key` for each field f that `typed` names, and no other.
    virtual void update(std::int64_t key, const std::array<bool, kFieldCount> &typed,
                        const std::array<QString, kFieldCount> &values) = 0;
    // Deletes entry `key`; one that is gone already is gone all the same.
    virtual void remove(std::int64_t key) = 0;
    virtual void commit() = 0;
};

class BookStorage {
public:
    // What others changed since the last look.
    struct Changes {
        bool stale = false;   // values read ahead may be out of date
        bool added = false;   // entries may have been added past the last key known
        bool removed = false; // entries may have been deleted: the whole key set is read again
        bool any() const { return stale || added || removed; }
    };
    // How the messages about other copies name them, and the texts that differ by kind.
    struct Wording {
        QString others;    // "another copy of the program", in the middle of a sentence
        QString goneEntry; // Edit on an entry that others deleted
        // What a store into the read-only book throws: StoreNotMade where the read-only book
        // keeps the entry for another try, a plain Failure otherwise.
        enum class ReadOnlyRefusal { Failure, StoreNotMade } readOnlyRefusal = ReadOnlyRefusal::Failure;
    };

    virtual ~BookStorage() = default;

    virtual const Wording &wording() const = 0;
    // The book's name as the user may see it (a server's URI without its password).
    virtual QString shownName() const = 0;
    // Why nothing is stored (a sentence part, without its full stop); empty while stores are allowed.
    virtual QString readOnlyWhy() const = 0;
    // A book that was found damaged: its fields may fail to read, and Edit takes them as Null.
    virtual bool isDamaged() const { return false; }

    // The keys of the view, in its order.
    virtual std::vector<std::int64_t> readKeys() = 0;
    // The keys of the view greater than `mark`, in its order: what others added since.
    virtual std::vector<std::int64_t> readKeysAfter(std::int64_t mark) = 0;

    // The page: how many entries it holds, long when a walk forward goes on from the page before.
    virtual std::size_t pageLength(bool walkingOn) const = 0;
    // Reads the page `keys` (slot i is keys[i]); `next`, when not empty, is the page a walk
    // forward reads next, which a kind may read meanwhile.
    virtual void readPage(std::span<const std::int64_t> keys, std::span<const std::int64_t> next) const = 0;
    virtual bool entryGone(std::size_t slot) const = 0;
    // Field `field` of the page's entry in `slot`; Null for an entry that is gone.
    virtual FieldValue value(std::size_t slot, std::size_t field) const = 0;
    // Its start, for a box (see ValueStart); a kind that holds only the start of a long value
    // in the page gives that.
    virtual ValueStart valueStart(std::size_t slot, std::size_t field) const
    {
        return ValueStart::whole(value(slot, field));
    }
    // True when that value matches the keyword, read as value() reads it.
    virtual bool matches(std::size_t slot, std::size_t field, const SearchKeyword &keyword) const
    {
        return keyword.matches(value(slot, field));
    }
    // The entries that may match a search of `field` for `keyword`, asked of the book itself:
    // every entry whose value matches is among them, and most others are not. Each is handed to
    // `candidate` with its value as stored, as UTF-8, so that the cursor compares it by the one
    // rule. False when the kind cannot narrow this search and it reads every entry instead
    // (whatever was handed before is dropped).
    using Candidate = std::function<void(std::int64_t key, std::string_view value)>;
    virtual bool narrowSearch(std::size_t /*field*/, const SearchKeyword & /*keyword*/, const Candidate & /*candidate*/)
    {
        return false;
    }
    // The entries `keys` (the cursor's key set, in its order) in one scan of the book, each
    // handed to `take` with its values as stored, those the book no longer holds left out.
    // False when the kind cannot, before anything was handed: the cursor walks instead.
    virtual bool scanEntries(std::span<const std::int64_t> /*keys*/, const EntryScan & /*take*/) { return false; }
    // Every entry of the view, in its order, in one scan that reads no key set first, each
    // handed to `take` as scanEntries(keys, take) hands it. False when the kind cannot scan this
    // book so, before anything was handed: the cursor reads the key set and goes on as before.
    virtual bool scanView(const EntryScan & /*take*/) { return false; }
    // Keeps the page's slots marked in `keep`, in their order, as slots 0, 1, ...
    virtual void keepSlots(const std::vector<bool> &keep) const = 0;
    virtual void dropPage() const = 0;

    // How often the cursor looks for others' changes at most, and the look itself.
    virtual std::chrono::milliseconds lookInterval() const = 0;
    virtual Changes lookForChanges() = 0;
    // Connects again when the connection was lost; true when it did (the keys are read again).
    virtual bool reconnectIfLost() { return false; }

    virtual std::unique_ptr<StoreTransaction> beginStore() = 0;
    // The reason a store or a Delete failed, as the end of "The entry could not be stored: ".
    virtual QString reason(const Failure &failure) const = 0;

    // Lets go of the book; nothing is called after it.
    virtual void close() = 0;

    // Set by the cursor: a kind that hears of others' changes by itself (a server's notices)
    // calls it outside any operation of the cursor, at most a few times a second.
    void setChangesWaiting(std::function<void()> callback) { changesWaiting_ = std::move(callback); }

protected:
    void tellChangesWaiting() const
    {
        if (changesWaiting_)
            changesWaiting_();
    }

private:
    std::function<void()> changesWaiting_;
};
