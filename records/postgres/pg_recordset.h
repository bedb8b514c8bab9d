// The record source over an address book in a PostgreSQL database, shared by many copies of the
// program at once: a keyset cursor, like the SQLite one.
//
// Opening reads the keys of "Addresses Query" in its order; a field is fetched for a page of
// keys at a time, in one round trip (a range of IDs when the page's keys ascend, the page's
// keys as one array otherwise), so a walk costs about what one scan costs.
//
// The cursor and the pending entry, written down once:
//
//   position     BOF  EOF  current entry   reached by
//   BeforeFirst  -1   0*   none            MovePrevious from the first entry
//   OnEntry(i)   0    0    keys[i]         MoveFirst, MoveLast, MoveNext, MovePrevious, store of a new entry
//   OnDeleted(i) 0*   0*   none            Delete, or another user deleting the current entry;
//                                          i is the entry that followed it
//   AfterLast    0*   -1   none            MoveNext from the last entry
//   (* -1 when the book holds no entries)
//
//   pending   begun by          ended by                          what a store writes
//   None      -                 -                                 -
//   Adding    AddNew            any move, AddNew, Edit, close     INSERT of the five box texts
//   Editing   Edit, typing      any move, AddNew, close           UPDATE of the boxes typed into
//
// Other users: a trigger on the table notifies every listening copy of each change. With no
// entry pending, a notice drops the fetched values and brings the key set up to date: entries
// others added join at the end, those they deleted leave it; the current entry stays current.
// While an entry is pending the notice waits until it is stored. A move never lands on an entry
// that is no longer in the table: it leaves the key set and the move goes on past it.
//
// The connection: a store or move that finds the connection lost fails with a message and keeps
// the pending entry and what was typed; the next operation connects again.
#pragma once

#include "base/failure.h"
#include "records/postgres/pg_connection.h"
#include "records/recordset.h"

#include <QHash>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

class QSocketNotifier;

class PgRecordset final : public Recordset {
public:
    // Connects to the book the URI names and opens it, creating table, view and trigger in one
    // transaction when the database has none. Throws Failure, leaving the database as it was,
    // when the server cannot be reached or the book there has another shape.
    static std::unique_ptr<PgRecordset> open(const QString &uri);

    ~PgRecordset() override;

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

    EditMode editMode() const override { return pending_; }
    void setPendingText(std::size_t field, const QString &text) override;
    void storePending() override;
    bool hasCurrent() const override;
    bool isEmpty() const override { return keys_.empty(); }
    bool isReadOnly() const override { return readOnly_; }
    QString readOnlyReason() const override { return readOnly_ ? readOnlyReason_ : QString(); }
    void close() override;

    std::size_t entryCount() const { return keys_.size(); }
    // Reads the notices that arrived and, with no entry pending, applies them. True when the
    // book changed. The event loop calls it whenever the server sends something.
    bool takeServerChanges();

private:
    enum class Where { BeforeFirst, OnEntry, OnDeleted, AfterLast };
    enum class Direction { Forward, Backward };

    // takeServerChanges for the steps of a walk: at most once per notice interval.
    void takeServerChangesNowAndThen();

    struct CachedRow {
        std::int64_t id = 0;
        bool gone = false; // the table no longer holds the entry
        std::array<FieldValue, kFieldCount> values;
    };

    PgRecordset(QString uri, QString shownName);
    void connect();
    void requireOpen() const;
    void ensureConnected();
    [[noreturn]] void failed(const QString &what, const Failure &failure);
    void listenForChanges();
    std::vector<std::int64_t> readKeys(const char *sql, const PgParams &params = {});
    void reloadKeys();
    void applyNotices(bool added, bool removed);

    void moveTo(Where where, std::size_t index = 0);
    // Lands on entry `index`, going on in `direction` past entries no longer in the table.
    void landOn(std::size_t index, Direction direction);
    void eraseKey(std::size_t index);
    bool rowGone(std::size_t index) const;
    const CachedRow &rowAt(std::size_t index, std::size_t field) const;
    void startPage(std::size_t index) const;
    void fetchField(std::size_t field) const;
    // The query that reads `field` for the page of keys [start, end).
    std::pair<QByteArray, PgParams> pageQuery(std::size_t start, std::size_t end, std::size_t field) const;
    void keepPage(const PGresult *result, std::size_t field) const;
    // The connection with no query of ours in flight: a page read ahead is taken in first.
    PGconn *idle() const;
    void forgetReadAhead() const;
    void dropPage() const;
    void writePending();
    void clearPending();
    bool anyTyped() const;

    QString uri_;       // never shown: it may hold a password
    QString shownName_; // the name as messages show it
    PgConn conn_;
    bool closed_ = false;
    bool readOnly_ = false;
    QString readOnlyReason_;
    QByteArray channel_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool othersAdded_ = false;   // notices waiting for the pending entry to be stored
    bool othersRemoved_ = false; // (or for the next move, when the notifier is not running)

    std::vector<std::int64_t> keys_;
    Where where_ = Where::BeforeFirst;
    std::size_t index_ = 0;

    EditMode pending_ = EditMode::None;
    std::int64_t editedKey_ = 0;
    EntryValues editBase_;                  // the stored values of the entry being edited, as shown
    std::array<bool, kFieldCount> typed_{}; // which boxes the user typed into
    std::array<QString, kFieldCount> typedText_;

    // The page: rows [pageStart_, pageStart_ + pageRows_.size()) of keys_; a field is fetched
    // for the whole page the first time one of its rows is read.
    mutable std::size_t pageStart_ = 0;
    mutable std::size_t pageEnteredAt_ = 0;
    mutable std::vector<CachedRow> pageRows_;
    mutable std::array<bool, kFieldCount> pageHas_{};
    mutable std::size_t lastField_ = 0; // fetched first on a new page, as a walk reads one field
    mutable std::chrono::steady_clock::time_point nextNoticeCheck_{};

    // A walk forward reads the next page while it shows this one: the query is sent when a page
    // is entered at its first row, and its rows are kept for the page it was sent for.
    struct ReadAhead {
        bool inFlight = false;
        std::size_t field = 0;
        std::vector<std::int64_t> keys;
        PgResult rows;
    };
    mutable ReadAhead ahead_;
};
