// The record source's cursor over the entries, as the handlers use it. Moving the cursor off an
// entry that is being added or edited stores that entry first; a failed store throws and leaves
// the cursor and the pending entry as they were.
//
// Every kind of book follows the same rules when other copies of the program share it:
//   - Nothing shown, searched or printed is older than the last move: values read ahead are
//     dropped when the book changed since they were read.
//   - An entry another copy deleted is skipped by every move as if it were not in the set, and
//     leaves the set; no failure is reported for it.
//   - A store writes only the fields typed into. When another copy changed one of those fields
//     since this copy showed it, the store fails with a message quoting the value now stored and
//     keeps the typed text; the next store writes the typed text over it.
//   - An edited entry that another copy deleted is stored again as a new entry at the end, and
//     the notice (setNotice) tells it once; what was typed is never lost.
#pragma once

#include "base/failure.h"
#include "records/entry_fields.h"
#include "records/record_failures.h"
#include "records/record_notice.h"
#include "records/search_case.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class Recordset {
public:
    enum class EditMode { None, Adding, Editing };

    virtual ~Recordset() = default;

    virtual void moveFirst() = 0;
    virtual void moveLast() = 0;
    virtual void moveNext() = 0;
    virtual void movePrevious() = 0;
    virtual void addNew() = 0;
    virtual void edit() = 0;
    virtual void deleteCurrent() = 0;
    // Past the last entry, and before the first; both when the book holds no entries.
    virtual bool atEnd() const = 0;
    virtual bool beforeStart() const = 0;
    // The named field of the current entry (the pending values while adding or editing).
    virtual FieldValue fieldValue(const QString &dataField) const = 0;
    // The ID the book stores for the current entry (the edited one while editing). Throws
    // Failure when there is no current entry, and while adding: a new entry has no ID until it
    // is stored.
    virtual std::int64_t currentId() const = 0;
    // What a box shows of field `field` of the current entry (failing as fieldValue() fails): a kind
    // that can reads no more of a long value than its start.
    virtual ValueStart fieldStart(std::size_t field) const
    {
        return ValueStart::whole(fieldValue(QLatin1String(kEntryFields[field].dataField)));
    }
    // True when field `field` of the current entry matches the search's keyword, read as fieldValue()
    // reads it (and failing as it fails). A kind that holds its values as UTF-8 compares them
    // without decoding them; any other reads them through fieldValue().
    virtual bool fieldMatches(std::size_t field, const SearchKeyword &keyword) const
    {
        static const std::array<QString, kFieldCount> names = [] {
            std::array<QString, kFieldCount> made;
            for (std::size_t i = 0; i < kFieldCount; ++i)
                made[i] = QLatin1String(kEntryFields[i].dataField);
            return made;
        }();
        return keyword.matches(fieldValue(names[field]));
    }

    // The search's two walks over field `field` for `keyword`, as the search would write them
    // with moveNext and fieldMatches, and giving exactly what those give. A kind that can ask the
    // book which entries match passes over the others without reading them.
    //
    // From the current entry on, to the first that matches, or past the last.
    virtual void moveToMatch(std::size_t field, const SearchKeyword &keyword)
    {
        while (!atEnd() && !fieldMatches(field, keyword))
            moveNext();
    }
    // From the current entry past the last, `eachMatch` called at every entry that matches, in
    // the order of the walk.
    virtual void passMatches(std::size_t field, const SearchKeyword &keyword, const std::function<void()> &eachMatch)
    {
        while (!atEnd()) {
            if (fieldMatches(field, keyword))
                eachMatch();
            moveNext();
        }
    }

    // Every entry from the first past the last, as a walk forward reading whole entries gives
    // them, each handed to `take` with its ID. A kind that can reads the book in one scan and
    // hands the bytes it stores; any other walks and encodes what fieldValue() gives. The cursor
    // stands past the last entry afterwards, or where a failure stopped the walk.
    virtual void scanEntries(const EntryScan &take)
    {
        if (isEmpty())
            return;
        static const std::array<QString, kFieldCount> names = [] {
            std::array<QString, kFieldCount> made;
            for (std::size_t i = 0; i < kFieldCount; ++i)
                made[i] = QLatin1String(kEntryFields[i].dataField);
            return made;
        }();
        std::array<QByteArray, kFieldCount> bytes;
        for (moveFirst(); !atEnd(); moveNext()) {
            EntryValues values;
            for (std::size_t f = 0; f < kFieldCount; ++f)
                values[f] = fieldValue(names[f]);
            take(currentId(), utf8Of(values, bytes));
        }
    }

    // What the bound boxes need beyond the handlers' operations.
    virtual EditMode editMode() const = 0;
    // The user typed into bound box `field`: that text is what a store writes for the field.
    virtual void setPendingText(std::size_t field, const QString &text) = 0;
    // Stores the pending entry now, as leaving it would; the navigator calls it before moving.
    virtual void storePending() = 0;
    // True when the cursor is on an entry (or on a new entry being added).
    virtual bool hasCurrent() const = 0;
    virtual bool isEmpty() const = 0;
    virtual bool isReadOnly() const = 0;
    // Why a read-only book takes no stores, as a clause for a message that says it is read-only
    // ("as it holds triggers ..."); empty when it takes stores, or when nothing more is known.
    virtual QString readOnlyReason() const { return {}; }
    // Stores a pending entry into which something was typed and lets go of the file.
    virtual void close() = 0;

    // The moves between these two belong to one user action that asks the user nothing (the
    // search's counting pass, and its offering pass from one question to the next match): a kind
    // that looks for other copies' changes at every move looks once at the start instead, so the
    // whole walk sees the book as it stood when it began.
    virtual void beginUnbrokenWalk() {}
    virtual void endUnbrokenWalk() {}

    // Called after every change of the current entry, so bound boxes can mark themselves stale.
    void setCurrentChanged(std::function<void()> callback) { currentChanged_ = std::move(callback); }
    // What opening found out after it returned (a damaged book, said as a notice): told to the
    // notice set now, or at the next use of the record source, once it is in.
    enum class OpeningVerdict { WaitedFor, AtNextUse };
    // Hands the caller a notice about an operation that did succeed, though not as asked (an
    // edited entry that another copy deleted, stored again as a new one), once the operation is
    // over. Without it such a notice is thrown as a Failure, its fact(), after the operation.
    void setNotice(std::function<void(const RecordNotice &)> notice, OpeningVerdict verdict = OpeningVerdict::WaitedFor)
    {
        notice_ = std::move(notice);
        if (verdict == OpeningVerdict::WaitedFor)
            takeOpeningVerdict(Wait::IfNotIn);
        if (notice_ && heldNotice_)
            notice_(*std::exchange(heldNotice_, std::nullopt));
    }

protected:
    void notifyCurrentChanged() const
    {
        if (currentChanged_)
            currentChanged_();
    }
    // What opening still finds out after it returned (an SQLite book's damage check), taken now:
    // waiting for it if it is not in yet, or only when it is in. True once it is taken (or there
    // is none); a kind calls it before anything is written too.
    enum class Wait { IfNotIn, Never };
    virtual bool takeOpeningVerdict(Wait) const { return true; }
    // For what opening found (a damaged book): told at once when a notice is set, else once one is.
    void tellWhenHeard(const QString &message) const
    {
        const RecordNotice notice{RecordNotice::About::Opening, message};
        if (notice_)
            notice_(notice);
        else
            heldNotice_ = notice;
    }
    void tellOrThrow(const RecordNotice &notice) const
    {
        if (!notice_)
            throw Failure(notice.fact());
        notice_(notice);
    }

private:
    std::function<void()> currentChanged_;
    std::function<void(const RecordNotice &)> notice_;
    mutable std::optional<RecordNotice> heldNotice_;
};

// One unbroken walk of `rs` for as long as it lives, ended also when the walk fails.
class UnbrokenWalk {
public:
    explicit UnbrokenWalk(Recordset &rs)
        : rs_(rs)
    {
        rs_.beginUnbrokenWalk();
    }
    ~UnbrokenWalk() { rs_.endUnbrokenWalk(); }
    UnbrokenWalk(const UnbrokenWalk &) = delete;
    UnbrokenWalk &operator=(const UnbrokenWalk &) = delete;

private:
    Recordset &rs_;
};
