/*
 * Runs the built tool once for each call, hands it all its input, waits up to a minute and gathers
 * its exit code and output.
 */
#include "tests/tool/tool_process.h"

#include "tests/support/child_processor_limit.h"

#include <QProcess>

ToolRun tool(const QStringList &arguments, const ToolRunOptions &options)
{
    QProcess process;
    if (!options.folder.isEmpty())
        process.setWorkingDirectory(options.folder);
    if (!options.standardOutput.isEmpty())
        process.setStandardOutputFile(options.standardOutput,
                                      options.appendOutput ? QIODevice::Append : QIODevice::Truncate);
    const rlim_t fileSize = options.fileSizeLimit;
    // Runs in the child before the tool starts, so the limits bind the tool and not the test
    // process.
    process.setChildProcessModifier([fileSize] {
        limitThisProcessorTime(5); // each run here takes a small fraction of a second
        if (fileSize != 0) {
            const rlimit size{fileSize, fileSize};
            setrlimit(RLIMIT_FSIZE, &size);
        }
    });
    process.start(QStringLiteral(ADDRESSBOOK_TOOL), arguments);
    process.write(options.input);
    // Ends the input once it is written; a tool reading standard input would otherwise wait for
    // more.
    process.closeWriteChannel();
    ToolRun run;
    // Here status stays -1 and out stays empty; only the error text is kept.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
