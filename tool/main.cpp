// addressbook-tool: contacts in and out of an address book (vCard, CSV) and books copied
// between kinds. Qt Core only, so it runs where no display is.
#include "base/beside_temporaries.h"
#include "records/book_name.h"
#include "tool/tool_run.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <csignal>
#include <cstdio>

#include <unistd.h>

int main(int argc, char *argv[])
{
    // A file size limit is then a write that fails with EFBIG, which the tool reports, rather
    // than a signal that ends it without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that leaves early (`| head`) is then a write that fails with EPIPE, which the tool
    // reports too.
    std::signal(SIGPIPE, SIG_IGN);
    // An ending asked for by a signal leaves no half-written temporary beside the file.
    removeTemporariesAtSignals();
    // The arguments are read before a password in them is blanked for `ps`.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    blankPasswordsInArguments(argc, argv);
    QCoreApplication app(argc, argv);
    QFile in;
    QFile out;
    QFile err;
    // Standard output unbuffered: a write that fails (a full disk) fails where it is checked.
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)
        || !err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return kToolBadUsage;
    const int status = runTool(arguments, {in, out, err});
    out.close();
    if (out.error() != QFileDevice::NoError && status == kToolDone)
        return kToolBadInput;
    return status;
}
