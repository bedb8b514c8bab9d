// Binds the five entry boxes to the record source. After a move the boxes are only marked stale;
// they are filled from the current entry before anything reads or paints them, so a walk over a
// million entries pays no widget update per entry. Typing into a box is what a store writes.
#pragma once

#include "app/data_control.h"
#include "records/entry_fields.h"

#include <QObject>

#include <array>

class QAction;
class QLineEdit;

// A box shows at most this many characters of a value: enough to read any address, few enough
// that the box stays quick however long a stored value is.
constexpr qsizetype kShownTextLimit = 10000;
static_assert(kShownTextLimit < kValueStartUnits, "a value's start must tell whether there is more");

class FieldBinding : public QObject {
    Q_OBJECT
public:
    FieldBinding(DataControl *data, const std::array<QLineEdit *, kFieldCount> &boxes, QObject *parent = nullptr);

    // What box `field` shows, as the user sees it.
    QString text(std::size_t field);
    // Fills the boxes from the current entry if a move has made them stale.
    void refreshIfStale();
    bool isStale() const { return stale_; }
    // The length of the value box `field` shows only the start of, or 0 when it shows it whole.
    qsizetype shortenedLength(std::size_t field) const { return shortened_[field]; }
    // True while the boxes hold typed text that no entry took (no book is open, say); why not.
    bool holdsUnheldText() const { return unheld_; }
    const QString &unheldReason() const { return unheldReason_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();
    void markStale();
    void refresh();
    void boxChanged(std::size_t field, const QString &text);
    void show(std::size_t field, const ValueStart &start);
    bool refusesTyping(std::size_t field, QEvent *event);

    DataControl *data_;
    std::array<QLineEdit *, kFieldCount> boxes_;
    // The mark inside a box that shows only the start of its value.
    std::array<QAction *, kFieldCount> shortenedMarks_{};
    std::array<qsizetype, kFieldCount> shortened_{};
    bool stale_ = true;
    bool refreshQueued_ = false;
    bool filling_ = false;
    // The boxes hold typed text that no entry could take; until the next refresh they keep it.
    bool unheld_ = false;
    QString unheldReason_;
};
