/*
 * Reads one folder from disk into a sorted list of names, and builds the paths that go with it.
 * listFolder walks the folder with error codes instead of exceptions, and turns a failed open or
 * step into a Failure made by unreadable. The path helpers work on text and do not check that a
 * folder exists.
 */
#include "app/folder_listing.h"

#include "base/failure.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

Failure unreadable(const QString &folder, const std::error_code &error)
{
    return Failure(QStringLiteral("The folder \"%1\" cannot be read: %2.")
                       .arg(folder, QString::fromLocal8Bit(error.message().c_str())));
}

bool byName(const QString &a, const QString &b)
{
    // Names that differ only in case fall back to an exact comparison, so "A.txt" comes before
    // "a.txt" whatever order the disk gives.
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

} // namespace

QStringList listFolder(const QString &folder, EntryKind kind)
{
    const fs::path where(QFile::encodeName(folder).toStdString());
    std::error_code error;
    fs::directory_iterator it(where, error);
    if (error)
        throw unreadable(folder, error);

    QStringList names;
    // A failing step ends the walk; the error is looked at after it.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().native()));
        if (name.startsWith(QLatin1Char('.')))
            continue;
        // Links count as what they point at; a dangling link is neither and is left out.
        std::error_code typeError;
        // An entry whose type cannot be found out is skipped and does not fail the whole listing.
        const bool wanted = kind == EntryKind::Folders ? it->is_directory(typeError) : it->is_regular_file(typeError);
        if (wanted && !typeError)
            names.append(name);
    }
    // Names gathered before a failed step are dropped, so the caller never gets a partial list.
    if (error)
        throw unreadable(folder, error);
    std::sort(names.begin(), names.end(), byName);
    return names;
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString absoluteFolder(const QString &text, const QString &base)
{
    // An absolute text ignores the base. cleanPath then removes the dots: "../b" from "/x/a" gives
    // "/x/b".
    return QDir::cleanPath(QDir(base).absoluteFilePath(text));
}
