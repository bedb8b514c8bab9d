/*
 * Keeps the printed lines in a list and redraws them all at each paint event. Both changing
 * methods end in linesChanged(), which keeps the accessible description equal to the list and
 * schedules the repaint.
 */
#include "app/status_panel.h"

#include <QAccessible>
#include <QPainter>

StatusPanel::StatusPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Status"));
}

void StatusPanel::clear()
{
    lines_.clear();
    linesChanged();
}

void StatusPanel::printLine(const QString &text)
{
    lines_.append(text);
    linesChanged();
}

void StatusPanel::linesChanged()
{
    setAccessibleDescription(lines_.join(u'\n'));
    update();
}

void StatusPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect area = contentsRect();
    p.setClipRect(area);
    p.setPen(palette().windowText().color());
    const int lineHeight = fontMetrics().height();
    int y = area.top();
    for (const QString &line : lines_) {
        // The rectangle is far wider than any panel, so the clip set above cuts a long line at the
        // edge. With a line height of 15, the third line starts 30 pixels below the top.
        p.drawText(QRect(area.left(), y, 1 << 20, lineHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
        y += lineHeight;
    }
}
