// The built addressbook-tool run as a shell runs it, for the tests of its command line.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

struct ToolRun {
    int status = -1; // -1 when the tool did not end by itself
    QByteArray out;
    QString err;
};

struct ToolRunOptions {
    QByteArray input;
    QString folder;         // the working folder; the test's own when empty
    QString standardOutput; // a file standard output goes to instead of a pipe
    bool appendOutput = false;
    rlim_t fileSizeLimit = 0; // RLIMIT_FSIZE of the tool, in bytes; none when 0
};

ToolRun tool(const QStringList &arguments, const ToolRunOptions &options);

inline ToolRun tool(const QStringList &arguments, const QByteArray &input = {}, const QString &folder = {})
{
    return tool(arguments, ToolRunOptions{input, folder, {}, false, 0});
}
