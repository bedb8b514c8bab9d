// The record source when no address book could be opened: it holds no entries, every operation
// that needs one fails saying why there is none, and every query answers as an empty book does.
// Opening a book that was only in use again is the navigator's (DataControl), before a command.
#pragma once

#include "base/failure.h"
#include "records/recordset.h"

class NoBookRecordset final : public Recordset {
public:
    explicit NoBookRecordset(QString reason)
        : reason_(std::move(reason))
    {
    }

    void MoveFirst() override { fail(); }
    void MoveLast() override { fail(); }
    void MoveNext() override { fail(); }
    void MovePrevious() override { fail(); }
    void AddNew() override { fail(); }
    void Edit() override { fail(); }
    void Delete() override { fail(); }
    std::int16_t EOF_() const override { return kTrue; }
    std::int16_t BOF() const override { return kTrue; }
    FieldValue Fields(const QString &) const override { fail(); }
    std::int64_t currentId() const override { fail(); }
    bool fieldMatches(std::size_t, const SearchKeyword &) const override { fail(); }

    EditMode editMode() const override { return EditMode::None; }
    void setPendingText(std::size_t, const QString &) override {}
    void storePending() override {}
    bool hasCurrent() const override { return false; }
    bool isEmpty() const override { return true; }
    bool isReadOnly() const override { return true; }
    void close() override {}

    const QString &reason() const { return reason_; }

private:
    [[noreturn]] void fail() const { throw Failure(QStringLiteral("No address book is open. %1").arg(reason_)); }

    QString reason_;
};
