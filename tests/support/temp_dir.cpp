/*
 * Gives a test a uniquely named folder, which QTemporaryDir removes with the object, and reads and
 * writes whole files there. Failure to make the folder or write a file throws, so a test stops at
 * the cause.
 */
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

QString templateFor(TempDir::Place place)
{
    // Falls back to the usual folder where /dev/shm is missing or not writable.
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    if (place == TempDir::Place::InMemory && memory.isDir() && memory.isWritable())
        return QStringLiteral("/dev/shm/addressbook-test-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/addressbook-test-XXXXXX");
}

} // namespace

TempDir::TempDir(Place place)
    : dir_(templateFor(place))
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
}

QString TempDir::path(const QString &name) const
{
    return dir_.filePath(name);
}

QString TempDir::write(const QString &name, const QByteArray &bytes) const
{
    QString file = path(name);
    QFile out(file);
    // Replaces a file of that name; a short write counts as a failure too.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
    return file;
}

QByteArray TempDir::read(const QString &path)
{
    QFile in(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}
