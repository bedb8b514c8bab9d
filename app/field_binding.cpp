#include "app/field_binding.h"

#include "base/failure.h"
#include "records/recordset.h"

#include <QEvent>
#include <QLineEdit>

FieldBinding::FieldBinding(DataControl *data, const std::array<QLineEdit *, kFieldCount> &boxes, QObject *parent)
    : QObject(parent)
    , data_(data)
    , boxes_(boxes)
{
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        boxes_[i]->installEventFilter(this);
        connect(boxes_[i], &QLineEdit::textChanged, this, [this, i](const QString &text) { boxChanged(i, text); });
    }
    connect(data_, &DataControl::recordsetReplaced, this, &FieldBinding::attach);
    attach();
}

void FieldBinding::attach()
{
    data_->recordset().setCurrentChanged([this] { markStale(); });
    markStale();
}

void FieldBinding::markStale()
{
    stale_ = true;
    if (!refreshQueued_) {
        refreshQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                refreshQueued_ = false;
                refreshIfStale();
            },
            Qt::QueuedConnection);
    }
}

void FieldBinding::refreshIfStale()
{
    if (stale_ && !filling_)
        refresh();
}

void FieldBinding::refresh()
{
    const Recordset &rs = data_->recordset();
    filling_ = true;
    stale_ = false;
    unheld_ = false;
    const bool current = rs.hasCurrent();
    std::optional<QString> problem;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        QString shown;
        if (current) {
            // A Null field shows as an empty box; one that cannot be read (another copy of the
            // program deleted the entry) too, and the user is told.
            try {
                shown = rs.Fields(QLatin1String(kEntryFields[i].dataField)).value_or(QString());
            } catch (const Failure &failure) {
                if (!problem)
                    problem = failure.message();
            }
        }
        boxes_[i]->setText(shown);
        boxes_[i]->setModified(false);
    }
    filling_ = false;
    // A refresh may run inside a paint event, where no failure may escape and no message be shown.
    if (problem)
        data_->reportLater(*problem);
}

QString FieldBinding::text(std::size_t field)
{
    refreshIfStale();
    return boxes_[field]->text();
}

bool FieldBinding::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
    case QEvent::MouseButtonPress:
    case QEvent::Show:
        refreshIfStale();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FieldBinding::boxChanged(std::size_t field, const QString &text)
{
    if (filling_ || unheld_)
        return;
    if (!boxes_[field]->isEnabled()) {
        // A disabled box takes no changes, though a program (an accessibility tool, say) can set
        // its text: it goes back to the entry's value and nothing is stored.
        markStale();
        return;
    }
    Recordset &rs = data_->recordset();
    if (rs.editMode() == Recordset::EditMode::None) {
        // Typing into an enabled box begins editing what it shows, so the next move stores it;
        // with no entry shown it begins a new one.
        filling_ = true;
        try {
            rs.hasCurrent() ? rs.Edit() : rs.AddNew();
        } catch (const Failure &failure) {
            // Nothing can hold the text (no book is open, the entry is gone): the boxes keep
            // what is typed, and the user is told once, not at every key.
            filling_ = false;
            stale_ = false;
            unheld_ = true;
            data_->reportLater(failure.message());
            return;
        }
        filling_ = false;
        stale_ = false; // AddNew asked for empty boxes, but the user's text is in them now
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            if (i != field && rs.editMode() == Recordset::EditMode::Adding && !boxes_[i]->text().isEmpty())
                rs.setPendingText(i, boxes_[i]->text());
        }
    }
    rs.setPendingText(field, text);
}
