#include "app/field_binding.h"

#include "app/window_messages.h"

#include "base/failure.h"
#include "records/recordset.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QStyle>

namespace {

QString shortenedNote(qsizetype length)
{
    return QStringLiteral("Only the first %1 of the %2 characters of this value are shown; it cannot be changed here.")
        .arg(kShownTextLimit)
        .arg(length);
}

} // namespace

FieldBinding::FieldBinding(DataControl *data, const std::array<QLineEdit *, kFieldCount> &boxes, QObject *parent)
    : QObject(parent)
    , data_(data)
    , boxes_(boxes)
{
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        shortenedMarks_[i] = boxes_[i]->addAction(boxes_[i]->style()->standardIcon(QStyle::SP_MessageBoxInformation),
                                                  QLineEdit::TrailingPosition);
        shortenedMarks_[i]->setVisible(false);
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
        ValueStart value;
        if (current) {
            // A Null field shows as an empty box; one that cannot be read (another copy of the
            // program deleted the entry) too, and the user is told.
            try {
                value = rs.fieldStart(i);
            } catch (const Failure &failure) {
                if (!problem)
                    problem = windowMessage(failure);
            }
        }
        show(i, value);
    }
    filling_ = false;
    // A refresh may run inside a paint event, where no failure may escape and no message be shown.
    if (problem)
        data_->reportLater(*problem);
}

void FieldBinding::show(std::size_t field, const ValueStart &start)
{
    QLineEdit *box = boxes_[field];
    const FieldValue &value = start.text;
    const qsizetype length = start.length;
    shortened_[field] = length > kShownTextLimit ? length : 0;
    if (shortened_[field] == 0) {
        box->setText(value.value_or(QString()));
    } else {
        // The start only, not cut inside a character, with an ellipsis; the mark in the box and
        // its tool tip say how long the whole value is.
        qsizetype shownLength = kShownTextLimit;
        if (value->at(shownLength - 1).isHighSurrogate())
            --shownLength;
        box->setText(value->left(shownLength) + QChar(0x2026));
        box->setCursorPosition(0);
    }
    box->setModified(false);
    // A box that shows part of a value takes no typing, so the part is never stored over the whole.
    box->setReadOnly(shortened_[field] != 0);
    const QString note = shortened_[field] ? shortenedNote(length) : QString();
    shortenedMarks_[field]->setVisible(shortened_[field] != 0);
    shortenedMarks_[field]->setToolTip(note);
    box->setToolTip(note);
    box->setAccessibleDescription(note);
}

bool FieldBinding::refusesTyping(std::size_t field, QEvent *event)
{
    if (shortened_[field] == 0 || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool edits = (!key->text().isEmpty() && key->text().at(0).isPrint()) || key->key() == Qt::Key_Backspace
                       || key->key() == Qt::Key_Delete || key->matches(QKeySequence::Paste)
                       || key->matches(QKeySequence::Cut);
    if (!edits)
        return false;
    data_->reportLater(shortenedNote(shortened_[field]));
    return true;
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
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (watched == boxes_[i] && refusesTyping(i, event))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

void FieldBinding::boxChanged(std::size_t field, const QString &text)
{
    if (filling_ || unheld_)
        return;
    if (!boxes_[field]->isEnabled() || shortened_[field] != 0) {
        // A disabled box, or one showing part of a value, takes no changes, though a program (an
        // accessibility tool, say) can set its text: it goes back to the entry's value and
        // nothing is stored.
        markStale();
        return;
    }
    Recordset &rs = data_->recordset();
    if (rs.editMode() == Recordset::EditMode::None) {
        // Typing into an enabled box begins editing what it shows, so the next move stores it;
        // with no entry shown it begins a new one.
        filling_ = true;
        try {
            rs.hasCurrent() ? rs.edit() : rs.addNew();
        } catch (const Failure &failure) {
            // Nothing can hold the text (no book is open, the entry is gone): the boxes keep
            // what is typed, and the user is told once, not at every key.
            filling_ = false;
            stale_ = false;
            unheld_ = true;
            unheldReason_ = windowMessage(failure);
            data_->reportLater(unheldReason_);
            return;
        }
        filling_ = false;
        stale_ = false; // addNew asked for empty boxes, but the user's text is in them now
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            if (i != field && rs.editMode() == Recordset::EditMode::Adding && !boxes_[i]->text().isEmpty())
                rs.setPendingText(i, boxes_[i]->text());
        }
    }
    rs.setPendingText(field, text);
}
