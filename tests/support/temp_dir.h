// A temporary folder per test, and small helpers to make and compare files in it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TempDir {
public:
    TempDir();
    QString path(const QString &name) const;
    QString write(const QString &name, const QByteArray &bytes) const;
    static QByteArray read(const QString &path);

private:
    QTemporaryDir dir_;
};
