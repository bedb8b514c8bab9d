// The folder list of the file chooser. It shows the open folder, the chain of folders above it
// and its sub-folders below it. A single click only highlights a folder (Click); a double click
// or Enter opens it, which changes Path (Change).
#pragma once

#include "base/handler_runner.h"

#include <QTreeWidget>

class Volumes;

class DirListBox : public QTreeWidget {
    Q_OBJECT
public:
    // Opening a folder on the user's request can fail; `runner`, the window's failure path,
    // reports it.
    DirListBox(const Volumes &volumes, HandlerRunner runner, QWidget *parent = nullptr);

    // The open folder, absolute.
    QString path() const { return path_; }
    // Opens a folder; a volume's mount path opens that volume's current folder. Raises no Change.
    // A folder that cannot be read throws a Failure and the list stays as it was.
    void setPath(const QString &path);

    // The item that shows a folder, if it is in the list.
    QTreeWidgetItem *itemFor(const QString &path) const;

signals:
    void folderChanged();
    void folderClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
    void openFolder(const QString &folder);
    void openItem(QTreeWidgetItem *item);

    const Volumes &volumes_;
    QString path_;
    HandlerRunner runner_;
};
