/*
 * Makes and reads a test's files in a folder that QTemporaryDir removes with the object; a failed
 * setup throws, so the test stops there.
 */
#include "tests/support/temp_dir.h"

#include <QFile>

#include <stdexcept>

TempDir::TempDir()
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
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
    return file;
}

QByteArray TempDir::read(const QString &path)
{
    QFile in(path);
    // A file that cannot be opened reads as empty, just like an empty one.
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}
