/*
 * Shows one folder's files and reports picks by mouse or key through fileClicked. setPath resolves
 * the path, reads the folder and only then swaps the items. The picked name is not stored apart
 * but read back from the selection.
 */
#include "app/file_list_box.h"

#include "app/folder_listing.h"

#include <QDir>
#include <QKeyEvent>

FileListBox::FileListBox(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemClicked, this, [this] { emit fileClicked(); });
}

void FileListBox::setPath(const QString &path)
{
    // A relative path starts from the folder listed last: "sub" after "/home" gives "/home/sub".
    // Before the first listing it starts from the process's current folder.
    const QString folder = absoluteFolder(path, path_.isEmpty() ? QDir::currentPath() : path_);
    const QStringList files = listFolder(folder, EntryKind::Files);
    // Must be read before clear() drops the selection; a different folder starts with nothing
    // picked.
    const QString picked = folder == path_ ? fileName() : QString();

    clear();
    addItems(files);
    path_ = folder;
    if (!picked.isEmpty()) {
        const QList<QListWidgetItem *> same = findItems(picked, Qt::MatchExactly);
        if (!same.isEmpty())
            setCurrentItem(same.first());
    }
}

QString FileListBox::fileName() const
{
    const QList<QListWidgetItem *> picked = selectedItems();
    return picked.isEmpty() ? QString() : picked.first()->text();
}

QStringList FileListBox::names() const
{
    QStringList all;
    for (int i = 0; i < count(); ++i)
        all.append(item(i)->text());
    return all;
}

void FileListBox::keyPressEvent(QKeyEvent *event)
{
    // A key that moves the focus to a file, or picks the file under the focus (the space bar
    // after tabbing in), is a click.
    const QListWidgetItem *before = currentItem();
    const QString pickedBefore = fileName();
    QListWidget::keyPressEvent(event);
    if (currentItem() != before || fileName() != pickedBefore)
        emit fileClicked();
}
