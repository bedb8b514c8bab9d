// The record source when no address book could be opened: it holds no entries, and every
// operation that needs one says why there is none. When the book was only in use by another
// program, every record operation (a move, Add, Edit, a search or Print All) first tries to open it again;
// once that succeeds, this record source serves the opened book.
#pragma once

#include "base/failure.h"
#include "records/recordset.h"

#include <functional>
#include <memory>

class NoBookRecordset final : public Recordset {
public:
    using Reopen = std::function<std::unique_ptr<Recordset>()>;

    explicit NoBookRecordset(QString reason, Reopen reopen = {})
        : reason_(std::move(reason))
        , reopen_(std::move(reopen))
    {
    }

    void MoveFirst() override { book().MoveFirst(); }
    void MoveLast() override { book().MoveLast(); }
    void MoveNext() override { book().MoveNext(); }
    void MovePrevious() override { book().MovePrevious(); }
    void AddNew() override { book().AddNew(); }
    void Edit() override { book().Edit(); }
    void Delete() override { book().Delete(); }
    std::int16_t EOF_() const override { return opened_ ? opened_->EOF_() : kTrue; }
    std::int16_t BOF() const override { return opened_ ? opened_->BOF() : kTrue; }
    FieldValue Fields(const QString &dataField) const override
    {
        if (!opened_)
            fail();
        return opened_->Fields(dataField);
    }
    std::int64_t currentId() const override
    {
        if (!opened_)
            fail();
        return opened_->currentId();
    }
    bool fieldMatches(std::size_t field, const SearchKeyword &keyword) const override
    {
        if (!opened_)
            fail();
        return opened_->fieldMatches(field, keyword);
    }

    // Queries never open the book: they run while the window paints.
    EditMode editMode() const override { return opened_ ? opened_->editMode() : EditMode::None; }
    void setPendingText(std::size_t field, const QString &text) override
    {
        if (opened_)
            opened_->setPendingText(field, text);
    }
    void storePending() override
    {
        if (opened_)
            opened_->storePending();
    }
    void beginUnbrokenWalk() override
    {
        if (opened_)
            opened_->beginUnbrokenWalk();
    }
    void endUnbrokenWalk() override
    {
        if (opened_)
            opened_->endUnbrokenWalk();
    }
    bool hasCurrent() const override { return opened_ && opened_->hasCurrent(); }
    bool isEmpty() const override { return !opened_ || opened_->isEmpty(); }
    bool isReadOnly() const override { return !opened_ || opened_->isReadOnly(); }
    QString readOnlyReason() const override { return opened_ ? opened_->readOnlyReason() : QString(); }
    void close() override
    {
        if (opened_)
            opened_->close();
    }

    const QString &reason() const { return reason_; }
    bool hasOpened() const { return opened_ != nullptr; }

private:
    Recordset &book()
    {
        if (!opened_ && reopen_) {
            opened_ = reopen_(); // a failure here is the operation's failure
            opened_->setCurrentChanged([this] { notifyCurrentChanged(); });
            opened_->setNotice([this](const QString &message) { tell(message); });
            notifyCurrentChanged();
        }
        if (!opened_)
            fail();
        return *opened_;
    }
    [[noreturn]] void fail() const { throw Failure(QStringLiteral("No address book is open. %1").arg(reason_)); }

    QString reason_;
    Reopen reopen_;
    std::unique_ptr<Recordset> opened_;
};
