#include "settings/settings_file.h"

#include "base/file_replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Far more than three lines of settings need; a bigger file is not read beyond this.
constexpr qint64 kMostRead = qint64{64} * 1024;

QString quoted(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
}

// What the print font keeps when the file gave only some of its settings.
QString whatIsKept(const ParsedSettings &values)
{
    if (values.italic)
        return QStringLiteral("The print font takes its name and italic setting from the file and keeps its "
                              "default size.");
    if (values.name)
        return QStringLiteral("The print font takes its name from the file and keeps its default italic setting "
                              "and size.");
    return QStringLiteral("The print font keeps its default settings.");
}

} // namespace

SettingsRead readSettingsFile(const QString &path)
{
    SettingsRead read;
    const QFileInfo info(path);
    // No file yet: the first run, which is no problem.
    if (!info.exists())
        return read;
    QString reason;
    if (!info.isFile()) {
        reason = QStringLiteral("it is not a file");
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            reason = QStringLiteral("it could not be opened (%1)").arg(file.errorString());
        } else {
            const QByteArray bytes = file.read(kMostRead + 1);
            if (file.error() != QFileDevice::NoError) {
                reason = QStringLiteral("it could not be read (%1)").arg(file.errorString());
            } else {
                read.values = parseSettings(bytes.left(kMostRead), bytes.size() <= kMostRead);
                reason = read.values.problem;
            }
        }
    }
    if (!reason.isEmpty())
        read.problem = QStringLiteral("The settings file %1 was not used in full: %2. %3")
                           .arg(quoted(path), reason, whatIsKept(read.values));
    return read;
}

std::optional<QString> writeSettingsFile(const PrintFont &font, const QString &path)
{
    auto failed = [&path](const QString &reason) {
        return QStringLiteral("The settings file %1 could not be written: %2. The print font was not saved.")
            .arg(quoted(path), reason);
    };
    // A line break inside the name would end its line early, and the file would not read back.
    if (font.name.contains(QLatin1Char('\r')) || font.name.contains(QLatin1Char('\n')))
        return failed(QStringLiteral("the font name holds a line break"));
    if (std::optional<QString> reason = replaceRegularFile(path, formatSettings(font)))
        return failed(*reason);
    return std::nullopt;
}
