/*
 * Shows one open folder as a tree and rebuilds that tree whenever another is opened. Both ways in,
 * setPath from code and openItem from the user, end in openFolder, which alone changes path_.
 * setPath lets a Failure through and emits no change signal, while openItem hands failures to the
 * runner and emits folderChanged only if the path changed. Items carry their absolute path as
 * data, since their text is just the last part of it.
 */
#include "app/dir_list_box.h"

#include "app/folder_listing.h"
#include "app/volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>

namespace {

constexpr int kPathRole = Qt::UserRole;

// The folders from the root down to `folder`, each as an absolute path.
QStringList chainTo(const QString &folder)
{
    QStringList chain;
    // Needs an absolute path: a relative one shrinks to "." and stays there, so the loop would not
    // reach a root. "/srv/data" gives "/", "/srv", "/srv/data".
    for (QString at = folder;; at = QFileInfo(at).path()) {
        chain.prepend(at);
        if (QDir(at).isRoot())
            break;
    }
    return chain;
}

QString shownName(const QString &folder)
{
    // A root has an empty file name, so its path is shown instead.
    return QDir(folder).isRoot() ? folder : QFileInfo(folder).fileName();
}

} // namespace

DirListBox::DirListBox(const Volumes &volumes, HandlerRunner runner, QWidget *parent)
    : QTreeWidget(parent)
    , volumes_(volumes)
    , runner_(std::move(runner))
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(10);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);

    connect(this, &QTreeWidget::itemClicked, this, [this] { emit folderClicked(); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { openItem(item); });
}

void DirListBox::setPath(const QString &path)
{
    const QStringList drives = volumes_.paths();
    const QString clean = QDir::cleanPath(path);
    // A mount path means that volume's current folder, not its top. Other paths are resolved
    // against the open folder, or the working directory before the first one is open.
    if (drives.contains(clean))
        openFolder(volumes_.currentFolderOf(clean));
    else
        openFolder(absoluteFolder(path, path_.isEmpty() ? QDir::currentPath() : path_));
}

void DirListBox::openFolder(const QString &folder)
{
    // Read first: a folder that cannot be read leaves the list as it was.
    const QStringList subFolders = listFolder(folder, EntryKind::Folders);

    // Deletes the old items, so item pointers held from before are invalid from here on.
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QTreeWidgetItem *parent = nullptr;
    for (const QString &step : chainTo(folder)) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, shownName(step));
        item->setIcon(0, open);
        item->setData(0, kPathRole, step);
        parent = item;
    }
    // The chain ends with the folder itself, so parent is now its item and the sub-folders hang
    // below it.
    for (const QString &name : subFolders) {
        auto *item = new QTreeWidgetItem(parent);
        item->setText(0, name);
        item->setIcon(0, closed);
        item->setData(0, kPathRole, joinPath(folder, name));
    }
    expandAll();
    path_ = folder;
    setCurrentItem(parent);
    scrollToItem(parent);
}

void DirListBox::openItem(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // Copied out first, because openFolder deletes the item. After a failed read, or on opening
    // the folder already open, path_ is unchanged and no signal goes out.
    const QString target = item->data(0, kPathRole).toString();
    const QString before = path_;
    runner_([this, &target] { openFolder(target); });
    if (path_ != before)
        emit folderChanged();
}

QTreeWidgetItem *DirListBox::itemFor(const QString &path) const
{
    // Compares the stored text exactly, so "/srv/" does not find "/srv". The cast is there because
    // the iterator takes a non-const tree.
    for (QTreeWidgetItemIterator it(const_cast<DirListBox *>(this)); *it; ++it) {
        if ((*it)->data(0, kPathRole).toString() == path)
            return *it;
    }
    return nullptr;
}

void DirListBox::drawBranches(QPainter *, const QRect &, const QModelIndex &) const
{
    // Every folder on the chain is open already and nothing folds: no branch marks.
}

void DirListBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openItem(currentItem());
        return;
    }
    // Moving the highlight with the keys is a click, as in every list of this kind.
    const QTreeWidgetItem *before = currentItem();
    QTreeWidget::keyPressEvent(event);
    // A key that moves nothing, such as Up on the top row, raises no click.
    if (currentItem() != before)
        emit folderClicked();
}
