// The status panel: lines of text printed one below the other from the top left. Clear erases
// them all; a line is never wrapped, and one wider than the panel is cut at its right edge.
// The lines are kept, not drawn once, so covering and uncovering the panel loses nothing; they
// are also the panel's accessible description, so a screen reader can read them.
#pragma once

#include "base/status_lines.h"

#include <QFrame>
#include <QStringList>

class StatusPanel : public QFrame, public StatusLines {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);

    void clear() override;
    void printLine(const QString &text) override;
    const QStringList &lines() const { return lines_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void linesChanged();

    QStringList lines_;
};
