/*
 * Finds which mounted volume a path lies on and which folder that volume opens at. Each query asks
 * the source for the mount list afresh, so a volume mounted or removed in between is seen at the
 * next call. Paths are cleaned before they are compared, since the matching is plain text
 * comparison.
 */
#include "app/volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace {

// `path` is `folder` itself or lies below it.
bool liesIn(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The added slash keeps /media/usb2 from counting as part of /media/usb. The root is handled
    // above because it would become "//", which no cleaned path starts with.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

QStringList mountedVolumePaths()
{
    QStringList paths;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // Some mounts are single files (a container's host files); only folders can be opened.
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir())
            paths.append(volume.rootPath());
    }
    return paths;
}

Volumes::Volumes(Source source)
    : source_(std::move(source))
{
}

QStringList Volumes::paths() const
{
    QStringList paths;
    for (const QString &path : source_())
        paths.append(QDir::cleanPath(path));
    // Duplicates are dropped after cleaning, as two spellings of one path become equal only then.
    paths.removeDuplicates();
    std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        const bool aRoot = a == QLatin1String("/");
        const bool bRoot = b == QLatin1String("/");
        if (aRoot != bRoot)
            return aRoot;
        return a < b;
    });
    return paths;
}

QString Volumes::volumeOf(const QString &path) const
{
    const QString clean = QDir::cleanPath(path);
    QString best;
    for (const QString &volume : paths()) {
        if (liesIn(clean, volume) && volume.size() > best.size())
            best = volume;
    }
    // Empty when no volume holds the path.
    return best;
}

QString Volumes::currentFolderOf(const QString &volume) const
{
    const QString working = QDir::cleanPath(QDir::currentPath());
    // `volume` must be spelled as paths() gives it; with a trailing slash it would not match, and
    // the volume's top folder would be returned.
    return volumeOf(working) == volume ? working : volume;
}
