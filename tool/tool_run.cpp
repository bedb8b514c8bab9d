#include "tool/tool_run.h"

#include "base/failure.h"
#include "records/book_name.h"
#include "tool/book_transfer.h"
#include "tool/command_line.h"
#include "tool/csv_writer.h"
#include "tool/input_error.h"
#include "tool/sync_command.h"

#include <QFile>
#include <QSaveFile>

namespace {

QString fileShown(const QString &file)
{
    return file == u"-" ? QStringLiteral("standard input") : file;
}

void say(QIODevice &err, const QString &message)
{
    err.write(QStringLiteral("addressbook-tool: %1\n").arg(message).toUtf8());
}

QByteArray readInput(const QString &file, QIODevice &in)
{
    if (file == u"-")
        return in.readAll();
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("The file %1 could not be read: %2.").arg(quoted(file), input.errorString()));
    QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("The file %1 could not be read: %2.").arg(quoted(file), input.errorString()));
    return bytes;
}

// A file is replaced whole or not at all, so a failed export never leaves half of one.
void writeOutput(const QString &file, const QByteArray &bytes, QIODevice &out)
{
    if (file == u"-") {
        if (out.write(bytes) != bytes.size())
            throw Failure(QStringLiteral("The standard output could not be written: %1.").arg(out.errorString()));
        return;
    }
    QSaveFile output(file);
    if (!output.open(QIODevice::WriteOnly) || output.write(bytes) != bytes.size() || !output.commit())
        throw Failure(QStringLiteral("The file %1 could not be written: %2.").arg(quoted(file), output.errorString()));
}

QString listed(const QStringList &names)
{
    QStringList shown;
    for (const QString &name : names)
        shown.append(quoted(name));
    return shown.join(QStringLiteral(", "));
}

void runImport(const ToolCommand &command, const ToolStreams &streams)
{
    const QByteArray bytes = readInput(command.file, streams.in);
    ReadContacts read;
    try {
        read = readContacts(bytes, command.format);
    } catch (const InputError &error) {
        throw Failure(QStringLiteral("%1:%2: %3; nothing was stored.")
                          .arg(fileShown(command.file))
                          .arg(error.line())
                          .arg(error.reason()));
    }
    if (!read.ignoredColumns.isEmpty())
        say(streams.err,
            QStringLiteral("%1: columns left out: %2").arg(fileShown(command.file), listed(read.ignoredColumns)));
    if (command.dryRun) {
        QByteArray shown;
        appendCsvHeader(shown);
        qint64 number = 0;
        for (const EntryValues &entry : read.entries)
            appendCsvRow(shown, ++number, entry);
        writeOutput(QStringLiteral("-"), shown, streams.out);
        say(streams.err, QStringLiteral("dry run: %1 entries would be appended to %2; nothing was stored.")
                             .arg(read.entries.size())
                             .arg(quoted(shownBookName(command.book))));
        return;
    }
    importInto(command.book, read.entries);
}

} // namespace

int runTool(const QStringList &arguments, const ToolStreams &streams)
{
    if (!arguments.isEmpty() && arguments.front() == u"sync") {
        SyncCommand sync;
        try {
            sync = parseSyncCommand(arguments.mid(1));
        } catch (const UsageError &error) {
            say(streams.err, error.message());
            streams.err.write("Try 'addressbook-tool --help'.\n");
            return kToolBadUsage;
        }
        return runSync(sync, streams);
    }
    ToolCommand command;
    try {
        command = parseCommandLine(arguments);
    } catch (const UsageError &error) {
        say(streams.err, error.message());
        streams.err.write("Try 'addressbook-tool --help'.\n");
        return kToolBadUsage;
    }
    try {
        switch (command.kind) {
        case ToolCommand::Kind::Help:
            streams.out.write(usageText().toUtf8());
            break;
        case ToolCommand::Kind::Version:
            streams.out.write("addressbook-tool " ADDRESSBOOK_VERSION "\n");
            break;
        case ToolCommand::Kind::Export:
            writeOutput(command.file, exportBook(command.book, command.format), streams.out);
            break;
        case ToolCommand::Kind::Import:
            runImport(command, streams);
            break;
        case ToolCommand::Kind::Copy:
            copyBook(command.book, command.file);
            break;
        }
    } catch (const Failure &failure) {
        say(streams.err, failure.message());
        return kToolBadInput;
    }
    return kToolDone;
}
