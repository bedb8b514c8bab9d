/*
 * Turns an entry into a vCard file, flushed to disk before its path is returned, and later hands
 * out the paths of cards not yet reported. The two halves share only the folder: an empty marker
 * beside a card, named like it plus kUntold, carries the news from one run to the next.
 */
#include "app/recovery_file.h"

#include "base/failure.h"
#include "contacts/vcard_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

const QString kUntold = QStringLiteral(".untold");

QString newCardPath(const QDir &dir)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = dir.filePath(QStringLiteral("unstored-entry-%1.vcf").arg(stamp));
    // A second card stamped 20240131-140509 becomes unstored-entry-20240131-140509-2.vcf; should
    // the name be taken after this check, NewOnly makes the open fail instead of overwriting.
    for (int n = 2; QFile::exists(path); ++n)
        path = dir.filePath(QStringLiteral("unstored-entry-%1-%2.vcf").arg(stamp).arg(n));
    return path;
}

[[noreturn]] void cannotWrite(const QString &path, const QString &why)
{
    throw Failure(QStringLiteral("The entry could not be kept in %1: %2.").arg(quoted(path), why));
}

} // namespace

QString writeRecoveryCard(const QString &folder, const EntryValues &entry)
{
    QByteArray card;
    appendVcard(card, entry);
    if (!QDir().mkpath(folder))
        cannotWrite(folder, QStringLiteral("the folder cannot be made"));
    QString path = newCardPath(QDir(folder));
    QFile file(path);
    // Only its owner reads what was typed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        cannotWrite(path, file.errorString());
    if (file.write(card) != card.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        // Read before close() and remove(), which reset the file's error.
        const QString why = file.errorString();
        file.close();
        file.remove();
        cannotWrite(path, why);
    }
    file.close();
    QFile marker(path + kUntold);
    [[maybe_unused]] const bool marked = marker.open(QIODevice::WriteOnly); // unmarked, it is only not named
    return path;
}

QStringList takeUntoldRecoveryCards(const QString &folder)
{
    QStringList cards;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.vcf") + kUntold}, QDir::Files, QDir::Name)) {
        const QString card = dir.filePath(name.chopped(kUntold.size()));
        // The marker goes first: a card whose marker cannot be removed is passed over, not named
        // at every start.
        if (QFile::remove(dir.filePath(name)) && QFile::exists(card))
            cards.append(card);
    }
    return cards;
}
