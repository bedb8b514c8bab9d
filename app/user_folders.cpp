#include "app/user_folders.h"

#include <QDir>

namespace {

// The desktop base folders: a relative path in these variables is ignored, as other desktop programs do.
QString baseFolder(const char *variable, const char *underHome)
{
    QString given = qEnvironmentVariable(variable);
    if (!given.isEmpty() && QDir::isAbsolutePath(given))
        return given;
    return QDir::homePath() + u'/' + QLatin1String(underHome);
}

} // namespace

QString launcherWorkingFolder()
{
    return baseFolder("XDG_DATA_HOME", ".local/share") + QStringLiteral("/addressbook");
}

QString recoveryFolder()
{
    return baseFolder("XDG_STATE_HOME", ".local/state") + QStringLiteral("/addressbook");
}
