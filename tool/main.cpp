// addressbook-tool: contacts in and out of an address book (vCard, CSV) and books copied
// between kinds. Qt Core only, so it runs where no display is.
#include "tool/tool_run.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QFile in;
    QFile out;
    QFile err;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly)
        || !err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return kToolBadUsage;
    const int status = runTool(QCoreApplication::arguments().mid(1), {in, out, err});
    out.close();
    if (out.error() != QFileDevice::NoError && status == kToolDone)
        return kToolBadInput;
    return status;
}
