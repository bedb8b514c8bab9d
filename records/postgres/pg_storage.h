// The storage of a book in a PostgreSQL database under the keyset cursor: the keys of the view,
// a page of entries in one query (the next page read meanwhile during a walk forward), the
// table's trigger notices as the mark of other users' changes, and the store transaction.
//
// A page brings the fields the walk read on the page before: one for a search, so it still reads
// one column, or all five in one query for a walk that reads whole entries. A field first read
// on a page is read for the whole page then (with every field not read yet, once two were).
//
// Notices are taken in batches: each time the server sends some they are read off the socket
// and only noted; the cursor looks at what they say at most once per kNoticeBatch (and at a
// move), so a storm of them costs a read of the socket each, never a read of the book each.
//
// A search asks the server for the entries that may match (narrowSearch): an ASCII keyword is
// compared there in the "C" collation, whose upper case is ASCII's and so ours for an ASCII
// value, and every value that holds a character beyond ASCII comes too, to be compared here;
// a keyword beyond ASCII can only match such values. So every match comes, and few others.
//
// The connection: a read or store that finds the connection lost fails with a message and keeps
// the pending entry and what was typed; the next operation connects again.
#pragma once

#include "records/book_storage.h"
#include "records/missing_book.h"
#include "records/postgres/pg_connection.h"

#include <array>
#include <bitset>
#include <chrono>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

class PgStorage final : public BookStorage {
public:
    static constexpr std::chrono::milliseconds kNoticeBatch{250};

    // Connects to the book the URI names, creating table, view and trigger in one transaction
    // when the database has none. Throws Failure, leaving the database as it was, when the server
    // cannot be reached or the book there has another shape.
    PgStorage(QString uri, QString shownName, MissingBook missing = MissingBook::Made);
    ~PgStorage() override;

    const Wording &wording() const override;
    QString shownName() const override { return shownName_; }
    QString readOnlyWhy() const override;
    // Why the book is read-only, as a clause ("as ..."), when the server said; empty otherwise.
    QString readOnlyReason() const { return readOnly_ ? readOnlyReason_ : QString(); }
    std::vector<std::int64_t> readKeys() override;
    std::vector<std::int64_t> readKeysAfter(std::int64_t mark) override;
    std::size_t pageLength(bool walkingOn) const override;
    void readPage(std::span<const std::int64_t> keys, std::span<const std::int64_t> next) const override;
    bool entryGone(std::size_t slot) const override { return pageRows_[slot].gone; }
    FieldValue value(std::size_t slot, std::size_t field) const override;
    bool narrowSearch(std::size_t field, const SearchKeyword &keyword, const Candidate &candidate) override;
    ValueStart valueStart(std::size_t slot, std::size_t field) const override;
    bool matches(std::size_t slot, std::size_t field, const SearchKeyword &keyword) const override;
    // The key set in stretches of the table by ascending ID, merged with it; false for a key set
    // in any other order.
    bool scanEntries(std::span<const std::int64_t> keys, const EntryScan &take) override;
    bool scanView(const EntryScan &take) override;
    void keepSlots(const std::vector<bool> &keep) const override;
    void dropPage() const override;
    // Others' changes: the notices read since the last look.
    std::chrono::milliseconds lookInterval() const override;
    Changes lookForChanges() override;
    bool reconnectIfLost() override;
    void close() override;
    // A store: one server transaction; a lost connection is said as such.
    std::unique_ptr<StoreTransaction> beginStore() override;
    QString reason(const Failure &failure) const override;

private:
    using FieldSet = std::bitset<kFieldCount>;
    class Store;

    // A value longer than this is long: a page brings only its first kValueHeadCharacters
    // (more than kValueStartUnits) and the server says how long it is; the whole value is asked
    // for by its key only when a caller needs it whole, so a box or the search never holds it.
    static constexpr int kLongValueBytes = 1 << 20;
    static constexpr int kValueHeadCharacters = 16384;

    struct CachedRow {
        bool gone = false; // the table no longer holds the entry
        EntryValues values;
        std::array<std::int64_t, kFieldCount> longBytes{}; // a long value's whole length; 0 for others
        std::array<qsizetype, kFieldCount> longUnits{};    // its length in UTF-16 units, once asked
    };
    // A walk forward reads the next page while it shows this one: the query is sent when a page
    // is entered at its first row, and its rows are kept for the page it was sent for.
    struct ReadAhead {
        bool inFlight = false;
        FieldSet fields;
        std::vector<std::int64_t> keys;
        PgResult rows;
    };

    void connect();
    void listenForChanges();
    // Reads what the server sent and notes the notices of others; true when there were some.
    bool readNotices();
    std::vector<std::int64_t> keysOf(const char *sql, const PgParams &params = {}) const;
    // The connection with no query of ours in flight: a page read ahead is taken in first.
    PGconn *idle() const;
    void forgetReadAhead() const;
    // Reads `fields` for the page, and the page `next` meanwhile when it is not empty.
    void fetchFields(FieldSet fields, std::span<const std::int64_t> next) const;
    void keepPage(const PGresult *result, FieldSet fields) const;
    // The page's row in `slot`, with `field` read.
    CachedRow &rowWith(std::size_t slot, std::size_t field) const;
    // For a row whose page query said it holds a long value: which of `fields` are long.
    void markLongValues(CachedRow &row, std::int64_t key, FieldSet fields) const;
    // One number, or one text, the server computes over field `field` of entry `key`.
    PgResult askAbout(const QByteArray &expression, std::int64_t key, const PgParams &more = {}) const;

    QString uri_;       // never shown: it may hold a password
    QString shownName_; // the name as messages show it
    MissingBook missing_;
    PgConn conn_;
    bool readOnly_ = false;
    QString readOnlyReason_;
    QByteArray channel_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QTimer> batch_;
    Changes noted_; // notices read, not yet looked at

    mutable std::vector<std::int64_t> pageKeys_;
    mutable std::vector<CachedRow> pageRows_;
    mutable FieldSet pageHas_;   // read for the page
    mutable FieldSet pageAsked_; // read on the page (kept over a dropped page: the walk goes on)
    mutable std::size_t lastField_ = 0;
    mutable ReadAhead ahead_;
};
