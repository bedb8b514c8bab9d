/*
 * Turns the argument list into one ToolCommand, or throws UsageError at the first thing it does
 * not accept. The first argument picks the kind; a single loop then sorts the rest into options
 * and operands. The operands are counted and given their meaning only after that loop, since
 * options may stand anywhere among them. Book names pass refuseKeywordConnectionString before the
 * command is returned, and the file's extension settles the format when no option did.
 */
#include "tool/command_line.h"

#include "records/book_name.h"

namespace {

// The match is exact, letter case included: "CSV" is refused here, while formatOfFile takes
// "A.CSV" as CSV. An empty name, as "--format=" gives, ends in the error too.
ContactFormat formatNamed(const QString &name)
{
    if (name == u"vcard")
        return ContactFormat::VCard;
    if (name == u"csv")
        return ContactFormat::Csv;
    if (name == u"ldif")
        return ContactFormat::Ldif;
    throw UsageError(QStringLiteral("unknown format \"%1\" (vcard, csv or ldif)").arg(name));
}

// Judges by the end of the name alone and never refuses one: without one of these three extensions
// it is vCard, so "-" and a name with no extension are vCard as well.
ContactFormat formatOfFile(const QString &file)
{
    if (file.endsWith(QStringLiteral(".ldif"), Qt::CaseInsensitive)
        || file.endsWith(QStringLiteral(".ldi"), Qt::CaseInsensitive))
        return ContactFormat::Ldif;
    return file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? ContactFormat::Csv : ContactFormat::VCard;
}

} // namespace

// parseCommandLine calls this for each operand that names a book: both of copy, the first of
// export and import. The FILE of export and import does not pass through here.
void refuseKeywordConnectionString(const QString &book)
{
    // Not shown: it may hold a password.
    if (isKeywordConnectionString(book))
        throw UsageError(QStringLiteral("a book given as a connection string of keywords (host=... dbname=...) is not "
                                        "taken; give a shared book as a postgresql:// URI "
                                        "(postgresql://USER@HOST/DATABASE), or a file of such a name as ./NAME"));
}

QString usageText()
{
    // The adjacent literals join into one string, so each line carries its own line feed. The text
    // is written by hand, apart from formatNamed and formatOfFile: a format or extension added
    // there has to be added here as well.
    return QStringLiteral(
        "Usage: addressbook-tool export [--format vcard|csv|ldif] BOOK [FILE]\n"
        "       addressbook-tool import [--format vcard|csv|ldif] [--charset NAME] [--skip-bad] [--dry-run]\n"
        "                               BOOK [FILE]\n"
        "       addressbook-tool copy FROM TO\n"
        "       addressbook-tool sync [--dry-run] [--prefer local|server] [--collection NAME]\n"
        "                             [--user USER] [--store-password] [--ca FILE] [--insecure-http]\n"
        "                             [--etags-only] [--timeout SECONDS] [--force-delete]\n"
        "                             BOOK [URL]\n"
        "       addressbook-tool sync --list [--user USER] [--store-password] [--ca FILE] URL\n"
        "       addressbook-tool sync --list BOOK\n"
        "       addressbook-tool --help | --version\n"
        "\n"
        "Takes the entries of an address book out as vCard 4.0, CSV or LDIF, brings vCards (2.1,\n"
        "3.0, 4.0, jCard, xCard), CSV or LDIF in, or copies a whole book into a new one; each\n"
        "entry keeps the whole card it came from. BOOK is a file or a\n"
        "postgresql:// URI; FILE \"-\" or none is standard input or output.\n"
        "\n"
        "  export     every entry, in the book's order\n"
        "  import     appends the entries at the end in one transaction, or none on a bad one;\n"
        "             a missing BOOK file becomes a new book\n"
        "  copy       every entry of FROM into TO, which must hold no entries yet\n"
        "  sync       keeps BOOK and a CardDAV address book in step, both ways; the URL is\n"
        "             needed the first time only (the pairing, with its user, --ca,\n"
        "             --insecure-http and --collection, is kept in the book)\n"
        "  --format   vcard, csv or ldif; without it a FILE ending in .csv is CSV, in .ldif LDIF,\n"
        "             all else vCard (an import also tells LDIF, jCard and xCard by content)\n"
        "  --charset  the file's character set when it is no Unicode (told from the bytes without it)\n"
        "  --skip-bad stores the good cards or rows and lists every bad one with its line\n"
        "  --dry-run  prints what would be stored (as CSV) and stores nothing\n"
        "\n"
        "Exit status: 0 done, 1 bad input or a book that refused, 2 bad usage.\n"
        "See addressbook-tool(1).\n");
}

ToolCommand parseCommandLine(const QStringList &arguments)
{
    ToolCommand command;
    if (arguments.isEmpty())
        throw UsageError(QStringLiteral("no command given"));
    // The command word must come first: "--format csv export" fails as an unknown command
    // "--format". front() needs the emptiness check above, as it is undefined on an empty list.
    const QString &word = arguments.front();
    if (word == u"--help" || word == u"-h") {
        if (arguments.size() > 1)
            throw UsageError(QStringLiteral("--help takes nothing after it"));
        // Help is the kind a fresh command starts with, so nothing has to be set.
        return command;
    }
    if (word == u"--version") {
        if (arguments.size() > 1)
            throw UsageError(QStringLiteral("--version takes nothing after it"));
        command.kind = ToolCommand::Kind::Version;
        return command;
    }
    if (word == u"export")
        command.kind = ToolCommand::Kind::Export;
    else if (word == u"import")
        command.kind = ToolCommand::Kind::Import;
    else if (word == u"copy")
        command.kind = ToolCommand::Kind::Copy;
    else
        throw UsageError(QStringLiteral("unknown command \"%1\"").arg(word));

    const bool copy = command.kind == ToolCommand::Kind::Copy;
    // Kept beside command.format because that starts as VCard: its value alone cannot tell
    // "--format vcard" from no option at all.
    bool formatGiven = false;
    bool optionsEnded = false;
    QStringList operands;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // This test comes first so that everything after "--" is an operand, even a name such as
        // "-x.csv" or a second "--". A lone "-" begins like an option but stands for standard
        // input or output, so it is let in by name.
        if (optionsEnded || arg == u"-" || !arg.startsWith(u'-')) {
            operands.append(arg);
        } else if (arg == u"--") {
            optionsEnded = true;
        } else if (!copy && (arg == u"--format" || arg.startsWith(QStringLiteral("--format=")))) {
            if (formatGiven)
                throw UsageError(QStringLiteral("--format given twice"));
            QString name;
            if (arg == u"--format") {
                // The value is the next argument whatever it looks like, and the increment keeps
                // the loop from reading it again. "--format --dry-run" therefore fails as an
                // unknown format, not as a missing one.
                if (++i == arguments.size())
                    throw UsageError(QStringLiteral("--format needs vcard, csv or ldif after it"));
                name = arguments[i];
            } else {
                // "--format=" is 9 characters long, so "--format=csv" leaves "csv".
                name = arg.mid(9);
            }
            command.format = formatNamed(name);
            formatGiven = true;
        } else if (command.kind == ToolCommand::Kind::Import && arg == u"--dry-run") {
            command.dryRun = true;
        } else if (command.kind == ToolCommand::Kind::Import && arg == u"--skip-bad") {
            command.skipBad = true;
        } else if (command.kind == ToolCommand::Kind::Import
                   && (arg == u"--charset" || arg.startsWith(QStringLiteral("--charset=")))) {
            // An empty charset means none was given, so no flag like formatGiven is needed. That
            // works only because an empty name is refused below.
            if (!command.charset.isEmpty())
                throw UsageError(QStringLiteral("--charset given twice"));
            if (arg == u"--charset") {
                if (++i == arguments.size())
                    throw UsageError(QStringLiteral("--charset needs the name of a character set after it"));
                command.charset = arguments[i];
            } else {
                // "--charset=" is 10 characters long, so "--charset=latin1" leaves "latin1".
                command.charset = arg.mid(10);
            }
            // Catches "--charset=" and an empty argument after --charset. Let through, either
            // would pass for no option at all, and the character set would be told from the bytes.
            if (command.charset.isEmpty())
                throw UsageError(QStringLiteral("--charset needs the name of a character set after it"));
        } else {
            // Options of another command end here as well, since each branch above tests the kind:
            // "export --dry-run" and "copy --format csv" are both refused.
            throw UsageError(QStringLiteral("unknown option \"%1\" for %2").arg(arg, word));
        }
    }
    // copy returns from this block, before a format is guessed from the file name: its second
    // operand is a book, not a file of contacts.
    if (copy) {
        if (operands.size() != 2)
            throw UsageError(QStringLiteral("copy needs FROM and TO"));
        command.book = operands[0];
        command.file = operands[1];
        if (command.book == u"-" || command.file == u"-")
            throw UsageError(QStringLiteral("copy works between books, not standard input or output"));
        refuseKeywordConnectionString(command.book);
        refuseKeywordConnectionString(command.file);
        return command;
    }
    if (operands.isEmpty() || operands.size() > 2)
        throw UsageError(QStringLiteral("%1 needs BOOK and at most one FILE").arg(word));
    command.book = operands[0];
    command.file = operands.size() == 2 ? operands[1] : QStringLiteral("-");
    if (command.book == u"-")
        throw UsageError(QStringLiteral("BOOK must be a file or a URI, not standard input or output"));
    refuseKeywordConnectionString(command.book);
    // An option given wins over the extension: "--format vcard" with a FILE "a.csv" stays vCard.
    // With no FILE the name is "-" by now, which gives vCard.
    if (!formatGiven)
        command.format = formatOfFile(command.file);
    return command;
}
