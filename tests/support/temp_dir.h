// A temporary folder per test, and small helpers to make and compare files in it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TempDir {
public:
    enum class Place { Usual, InMemory };
    // InMemory: in /dev/shm, where syncing a file to the disk costs nothing (the usual folder
    // when there is none), for tests that kill a program without warning: what it wrote is kept
    // by the system all the same, and a busy disk then makes them no slower.
    explicit TempDir(Place place = Place::Usual);
    QString path(const QString &name) const;
    QString write(const QString &name, const QByteArray &bytes) const;
    static QByteArray read(const QString &path);

private:
    QTemporaryDir dir_;
};
