/*
 * Turns the tool's arguments into one command, runs it and gives back the exit status. "sync" goes
 * to a parser and runner of its own; every other command goes through parseCommandLine and the
 * switch in runTool. The helpers report trouble by throwing, and runTool turns the failures it
 * catches there into a message and a status. Entries, help and version text go to standard output
 * or a file, while summaries and errors go to the error stream, so that piped output holds data
 * alone.
 */
#include "tool/tool_run.h"

#include "base/failure.h"
#include "base/file_replacement.h"
#include "contacts/csv_writer.h"
#include "contacts/input_error.h"
#include "records/book_name.h"
#include "records/record_failures.h"
#include "tool/book_transfer.h"
#include "tool/command_line.h"
#include "tool/import_summary.h"
#include "tool/output_file.h"
#include "tool/sync_command.h"

#include <QFile>

#include <cerrno>

#include <optional>

namespace {

QString fileShown(const QString &file)
{
    return file == u"-" ? QStringLiteral("standard input") : file;
}

// Adds the program's prefix and the line end, so callers pass neither. The message is put in by
// the last arg() call, so a "%1" inside it stays as written.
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
    // readAll cannot report an error by what it returns, so the file's error state is what tells a
    // read that broke off from the end of the file. Without this check the part read so far would
    // be imported as if it were the whole.
    if (input.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("The file %1 could not be read: %2.").arg(quoted(file), input.errorString()));
    return bytes;
}

// Standard output is a stream: every write is checked, and a failure says why in the system's
// words, a reader that left early in plain ones. A file's descriptor is written directly, so
// that a write that took part of the bytes is followed by the one that says why the rest failed.
void writeStandardOutput(const QByteArray &bytes, QIODevice &out)
{
    const auto *file = qobject_cast<QFile *>(&out);
    // An output that is no QFile, or one without an open descriptor, can only be written through
    // QIODevice.
    if (!file || file->handle() < 0) {
        // Catches both a short count and the -1 of a failed write.
        if (out.write(bytes) != bytes.size())
            throw Failure(QStringLiteral("standard output could not be written: %1.").arg(out.errorString()));
        return;
    }
    // The result is an errno value, with 0 for success; EPIPE is picked out first to get its
    // plainer wording.
    const int error = writeStream(file->handle(), bytes);
    if (error == EPIPE)
        throw Failure(QStringLiteral("standard output was closed before everything was written: the program "
                                     "reading it ended early."));
    if (error != 0)
        throw Failure(QStringLiteral("standard output could not be written: %1.").arg(systemReason(error)));
}

// The file (or device, or FIFO) standard output is open on, when it is a file.
std::optional<FileIdentity> standardOutputFile(QIODevice &out)
{
    const auto *file = qobject_cast<QFile *>(&out);
    return file ? identityOfDescriptor(file->handle()) : std::nullopt;
}

// The book's own file, which an export never writes over; nothing for a server book.
std::optional<FileIdentity> bookFile(const QString &book)
{
    return isServerBookName(book) ? std::nullopt : identityOf(book);
}

void runExport(const ToolCommand &command, const ToolStreams &streams)
{
    QIODevice &out = streams.out;
    const std::optional<FileIdentity> book = bookFile(command.book);
    // Refused before the book is read, and once more as the file is written.
    if (command.file == u"-") {
        // `book` is tested first because two empty optionals compare equal: a server book exported
        // to an output that is no file would otherwise be refused as if it were its own target.
        if (book && standardOutputFile(out) == book)
            throw Failure(QStringLiteral("standard output is the address book being read: nothing was written, and "
                                         "the book was left as it was."));
    } else {
        refuseWritingOverBook(command.file, book);
    }
    // Filled in through the pointer while the book is exported, so the counts mean something only
    // after either branch below has finished.
    ExportCounts counts;
    if (command.file == u"-") {
        // Held whole: what a failure stopped halfway could not be taken back from a stream.
        writeStandardOutput(exportBook(command.book, command.format, &counts), out);
    } else {
        // Here the export hands its bytes on through `write` as it goes instead of returning them
        // whole, and the book's identity goes along for the second check.
        writeOutputFile(command.file, book,
                        [&](const ByteWriter &write) { exportBook(command.book, command.format, write, &counts); });
    }
    // The count is put in before the file name, so a "%1" in the name is not taken for a
    // placeholder.
    QString line = QStringLiteral("%1 entries written to %2")
                       .arg(counts.entries)
                       .arg(command.file == u"-" ? QStringLiteral("standard output") : command.file);
    if (command.format != ContactFormat::Csv)
        line += QStringLiteral(", %1 of them from the card kept for them").arg(counts.fromCards);
    say(streams.err, line + u'.');
    // Damaged cards do not fail the export: they are reported here, and the status is still that
    // of success.
    if (counts.damagedCards > 0)
        say(streams.err, QStringLiteral("%1 kept cards could not be read and were written from the five fields alone.")
                             .arg(counts.damagedCards));
}

// How a damaged book's entries are recovered, said to someone at a shell prompt.
QString damagedBookHint(const BookDamaged &failure)
{
    // With this finding the file may be no address book at all, so the recovery is offered with an
    // "if"; otherwise the damage is certain and the command is given outright.
    if (failure.finding() == BookDamaged::Finding::NoBookOrDamaged)
        return QStringLiteral(" If it is a damaged address book, this recovers its entries into a new file: %1")
            .arg(failure.recovery());
    return QStringLiteral(" To recover its entries into a new file, run: %1").arg(failure.recovery());
}

// What to do about a view that lists entries its table does not hold: for a file, the view a
// new book has, made again; a server's view is mended there.
QString missingEntriesHint(const ViewListsMissingEntries &failure)
{
    if (isServerBookName(failure.book()))
        return QStringLiteral(" It was left as it was; mend the view on the server, so that it lists only entries "
                              "of the table Addresses.");
    return QStringLiteral(" It was left as it was. This makes the view a new book has: sqlite3 %1 'DROP VIEW "
                          "\"Addresses Query\"; CREATE VIEW \"Addresses Query\" AS SELECT ID, FirstName, LastName, "
                          "Address, City, StateOrProvince FROM Addresses ORDER BY ID'")
        .arg(quoted(failure.book()));
}

// The input is read and parsed whole before the book is touched, so an InputError on the last line
// still leaves nothing stored.
void runImport(const ToolCommand &command, const ToolStreams &streams)
{
    const QByteArray bytes = readInput(command.file, streams.in);
    ReadContacts read;
    try {
        read = readContacts(bytes, command.format, {command.charset.toLatin1(), command.skipBad});
    } catch (const InputError &error) {
        throw Failure(QStringLiteral("%1:%2: %3; nothing was stored.")
                          .arg(fileShown(command.file))
                          .arg(error.line())
                          .arg(error.reason()));
    }
    const QStringList summary = importSummary(read, fileShown(command.file));
    // A dry run shows the entries as CSV whatever format they came in, and returns before
    // importInto. The rows are numbered from 1 in the order read; these numbers are not IDs taken
    // from the book.
    if (command.dryRun) {
        QByteArray shown;
        appendCsvHeader(shown);
        qint64 number = 0;
        for (const EntryValues &entry : read.entries)
            appendCsvRow(shown, ++number, entry);
        // Written before the summary, so a failed write throws and no summary follows it.
        writeStandardOutput(shown, streams.out);
        for (const QString &line : summary)
            say(streams.err, line);
        say(streams.err, QStringLiteral("dry run: %1 entries would be appended to %2; nothing was stored.")
                             .arg(read.entries.size())
                             .arg(quoted(shownBookName(command.book))));
        return;
    }
    // The summary waits until this has returned: if it throws, nothing claims that entries were
    // stored.
    importInto(command.book, read.entries, read.cards);
    for (const QString &line : summary)
        say(streams.err, line);
    say(streams.err, QStringLiteral("%1 entries stored in %2, %3 of them with a card of their own.")
                         .arg(read.entries.size())
                         .arg(quoted(shownBookName(command.book)))
                         .arg(std::count_if(read.cards.begin(), read.cards.end(),
                                            [](const std::optional<QString> &card) { return card.has_value(); })));
}

} // namespace

int runTool(const QStringList &arguments, const ToolStreams &streams)
{
    // Only the first argument is looked at, so "sync" further on is left to parseCommandLine;
    // mid(1) drops the word, as parseSyncCommand expects.
    if (!arguments.isEmpty() && arguments.front() == u"sync") {
        SyncCommand sync;
        try {
            sync = parseSyncCommand(arguments.mid(1));
            // Stands inside the try so that a UsageError from this check ends as bad usage, before
            // the sync begins.
            refuseKeywordConnectionString(sync.book);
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
    // Handlers are tried in order, so Failure stands last: placed first, it would take every type
    // derived from it, and the hints added for a book in use, a faulty view or a damaged book
    // would be lost.
    try {
        switch (command.kind) {
        case ToolCommand::Kind::Help:
            writeStandardOutput(usageText().toUtf8(), streams.out);
            break;
        case ToolCommand::Kind::Version:
            // Joined by the compiler with the text on both sides, so ADDRESSBOOK_VERSION has to be
            // a string literal.
            writeStandardOutput("addressbook-tool " ADDRESSBOOK_VERSION "\n", streams.out);
            break;
        case ToolCommand::Kind::Export:
            runExport(command, streams);
            break;
        case ToolCommand::Kind::Import:
            runImport(command, streams);
            break;
        case ToolCommand::Kind::Copy:
            // For a copy, command.file names the target book. The copy runs while the message is
            // being put together, so one that throws is never reported as done.
            say(streams.err, QStringLiteral("%1 entries copied to %2.")
                                 .arg(copyBook(command.book, command.file))
                                 .arg(quoted(shownBookName(command.file))));
            break;
        }
    } catch (const BookInUse &failure) {
        say(streams.err, failure.message() + QStringLiteral(" Try again once the other program has let go of it."));
        return kToolBadInput;
    } catch (const ViewListsMissingEntries &failure) {
        say(streams.err, failure.message() + missingEntriesHint(failure));
        return kToolBadInput;
    } catch (const BookDamaged &failure) {
        say(streams.err, failure.message() + damagedBookHint(failure));
        return kToolBadInput;
    } catch (const Failure &failure) {
        say(streams.err, failure.message());
        return kToolBadInput;
    }
    return kToolDone;
}
