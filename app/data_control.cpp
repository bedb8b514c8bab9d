#include "app/data_control.h"

#include "app/conversion_question.h"
#include "app/window_messages.h"
#include "base/failure.h"
#include "records/no_book_recordset.h"
#include "records/open/record_source.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStyleOptionButton>

namespace {

// An arrow button of the navigator: a triangle, with a bar for the first and last entry.
class ArrowButton : public QAbstractButton {
public:
    // The step given here only selects the picture to paint; what a click does is connected by
    // DataControl.
    ArrowButton(DataControl::Step step, QWidget *parent)
        : QAbstractButton(parent)
        , step_(step)
    {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QStyleOptionButton option;
        option.initFrom(this);
        option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);

        const bool left = step_ == DataControl::Step::First || step_ == DataControl::Step::Previous;
        const bool bar = step_ == DataControl::Step::First || step_ == DataControl::Step::Last;
        // The arrow's width follows from the button's height, not from its width. A 17 by 25
        // button leaves an area 11 by 13, so the triangle is 6.5 wide; with the 2 wide bar and a
        // gap of 1 the figure is 9.5 wide and starts at 8.5 - 4.75 = 3.75, which centres it.
        const QRectF area = QRectF(rect()).adjusted(3, 6, -3, -6);
        const qreal h = area.height();
        const qreal w = h / 2;
        const qreal barWidth = bar ? 2 : 0;
        const qreal total = w + (bar ? barWidth + 1 : 0);
        const qreal x0 = area.center().x() - total / 2;
        QPainterPath arrow;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? palette().buttonText() : palette().mid());
        if (left) {
            if (bar)
                p.drawRect(QRectF(x0, area.top(), barWidth, h));
            const qreal ax = x0 + (bar ? barWidth + 1 : 0);
            arrow.moveTo(ax + w, area.top());
            arrow.lineTo(ax, area.center().y());
            arrow.lineTo(ax + w, area.bottom());
        } else {
            arrow.moveTo(x0, area.top());
            arrow.lineTo(x0 + w, area.center().y());
            arrow.lineTo(x0, area.bottom());
            if (bar)
                p.drawRect(QRectF(x0 + w + 1, area.top(), barWidth, h));
        }
        arrow.closeSubpath();
        p.drawPath(arrow);
    }

private:
    DataControl::Step step_;
};

// Shared by placeButtons and paintEvent, so that the caption area begins exactly where the buttons
// end.
constexpr int kButtonWidth = 17;

} // namespace

DataControl::DataControl(HandlerRunner runner, QWidget *parent)
    : QWidget(parent)
    , recordset_(std::make_unique<NoBookRecordset>(QStringLiteral("The address book has not been opened yet.")))
    , runner_(std::move(runner))
{
    setAccessibleName(caption_);
    // The arrows take no focus, so the tab order stays as it is; keys that no box, list or
    // button of the window uses step through the same handler from wherever the focus is.
    const struct {
        Step step;
        const char *name;
        QKeySequence key;
    } arrows[] = {{Step::First, "First", QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
                  {Step::Previous, "Previous", QKeySequence(Qt::Key_PageUp)},
                  {Step::Next, "Next", QKeySequence(Qt::Key_PageDown)},
                  {Step::Last, "Last", QKeySequence(Qt::CTRL | Qt::Key_PageDown)}};
    for (const auto &arrow : arrows) {
        auto *button = new ArrowButton(arrow.step, this);
        const QString name = QLatin1String(arrow.name);
        const QString key = arrow.key.toString(QKeySequence::NativeText);
        button->setObjectName(QStringLiteral("datAddressBook.%1").arg(name));
        button->setAccessibleName(name);
        button->setToolTip(QStringLiteral("%1 entry (%2)").arg(name, key));
        button->setAccessibleDescription(QStringLiteral("Shows the %1 entry; key %2").arg(name.toLower(), key));
        button->setAutoRepeat(arrow.step == Step::Previous || arrow.step == Step::Next);
        const Step step = arrow.step;
        const auto stepThroughRunner = [this, step] { runner_([this, step] { this->step(step); }); };
        connect(button, &QAbstractButton::clicked, this, stepThroughRunner);
        auto *shortcut = new QShortcut(arrow.key, this, nullptr, nullptr, Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, stepThroughRunner);
        buttons_[static_cast<int>(arrow.step)] = button;
    }
}

DataControl::~DataControl() = default;

QAbstractButton *DataControl::button(Step step) const
{
    return buttons_[static_cast<int>(step)];
}

void DataControl::openRecordSource()
{
    closeRecordSource();
    try {
        serve(::openRecordSource(databaseName_, askToConvert()), true);
    } catch (const BookInUse &failure) {
        // As the message says, the next command opens it again.
        serve(std::make_unique<NoBookRecordset>(windowMessage(failure)), false);
        inUse_ = true;
        throw;
    } catch (const Failure &failure) {
        serve(std::make_unique<NoBookRecordset>(windowMessage(failure)), false);
        throw;
    }
}

AskToConvert DataControl::askToConvert() const
{
    return messages_ ? conversionQuestion(*messages_) : AskToConvert();
}

void DataControl::serve(std::unique_ptr<Recordset> recordset, bool opened)
{
    recordset_ = std::move(recordset);
    opened_ = opened;
    inUse_ = false;
    // The first entry shows before a big book's damage check ends; its verdict comes at the next use.
    recordset_->setNotice([this](const RecordNotice &notice) { reportLater(windowMessage(notice)); },
                          Recordset::OpeningVerdict::AtNextUse);
    emit recordsetReplaced();
}

bool DataControl::reopenIfWaiting()
{
    if (!inUse_)
        return false;
    serve(::openRecordSource(databaseName_, askToConvert()), true); // a failure here is the command's
    return true;
}

Recordset &DataControl::recordsetForCommand()
{
    reopenIfWaiting();
    return *recordset_;
}

void DataControl::reportLater(const QString &message)
{
    // Queued with this as the context, so the report is dropped if the control is destroyed first.
    // The message is copied because the caller's string may be gone by then.
    QMetaObject::invokeMethod(
        this, [this, message] { runner_([&message] { throw Failure(message); }); }, Qt::QueuedConnection);
}

void DataControl::closeRecordSource()
{
    recordset_->close();
}

void DataControl::step(Step step)
{
    if (reopenIfWaiting())
        return; // the book that was in use shows its first entry
    Recordset &rs = *recordset_;
    rs.storePending();
    if (!opened_) {
        rs.moveFirst(); // says why no book is open
        return;
    }
    if (rs.isEmpty()) {
        // What the book held at the last look was nothing; another copy may have added entries
        // since, and they show at this step as on a book that had entries.
        const UnbrokenWalk look(rs);
    }
    if (rs.isEmpty())
        return;
    switch (step) {
    case Step::First:
        rs.moveFirst();
        break;
    case Step::Previous:
        if (!rs.beforeStart())
            rs.movePrevious();
        if (rs.beforeStart())
            rs.moveFirst();
        break;
    case Step::Next:
        // Past the end, where a search leaves the cursor, there is no next entry to step to.
        if (!rs.atEnd())
            rs.moveNext();
        if (rs.atEnd())
            rs.moveLast();
        break;
    case Step::Last:
        rs.moveLast();
        break;
    }
}

void DataControl::resizeEvent(QResizeEvent *)
{
    placeButtons();
}

void DataControl::placeButtons()
{
    // In a control 200 wide the buttons start at 0, 17, 166 and 183, leaving 34 to 166 for the
    // caption. Below 68, four button widths, the two pairs overlap.
    const int h = height();
    buttons_[0]->setGeometry(0, 0, kButtonWidth, h);
    buttons_[1]->setGeometry(kButtonWidth, 0, kButtonWidth, h);
    buttons_[2]->setGeometry(width() - 2 * kButtonWidth, 0, kButtonWidth, h);
    buttons_[3]->setGeometry(width() - kButtonWidth, 0, kButtonWidth, h);
}

void DataControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect captionArea = rect().adjusted(2 * kButtonWidth, 0, -2 * kButtonWidth, 0);
    p.fillRect(captionArea, palette().base());
    p.setPen(palette().mid().color());
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height, so both are cut by one to keep it inside the caption area.
    p.drawRect(captionArea.adjusted(0, 0, -1, -1));
    p.setPen(palette().text().color());
    p.drawText(captionArea.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, caption_);
}
