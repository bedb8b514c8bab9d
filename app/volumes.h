// The mounted volumes, which play the part of drives: each is named by its mount path. A
// volume's current folder is the working directory when that lies on it, else its top folder.
#pragma once

#include <QStringList>

#include <functional>

// The mount paths of the volumes mounted now, as the system reports them.
QStringList mountedVolumePaths();

class Volumes {
public:
    using Source = std::function<QStringList()>;
    explicit Volumes(Source source = mountedVolumePaths);

    // The volumes mounted now: the root first, then the others by path.
    QStringList paths() const;
    // The volume that holds `path`: the one whose mount path is its longest leading folder.
    QString volumeOf(const QString &path) const;
    // The folder a volume opens at.
    QString currentFolderOf(const QString &volume) const;

private:
    Source source_;
};
