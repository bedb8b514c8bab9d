// Reading one folder for the chooser's lists: its visible sub-folders or its visible files,
// sorted by name. Names starting with a full stop are hidden, as everywhere on this system.
#pragma once

#include <QStringList>

enum class EntryKind { Folders, Files };

// Throws a Failure naming the folder and the reason when it cannot be read.
QStringList listFolder(const QString &folder, EntryKind kind);

// A folder and a name inside it, with one separator between them (none added after the root).
QString joinPath(const QString &folder, const QString &name);

// `text` as an absolute, clean folder path; a relative one is taken from `base`.
QString absoluteFolder(const QString &text, const QString &base);
