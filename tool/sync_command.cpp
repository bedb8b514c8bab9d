/*
 * Runs the sync command: parseSyncCommand turns the arguments into a checked command, and runSync
 * lists or syncs by it and turns failures into a message and an exit status. A sync opens the book
 * and its state, builds the connection from the command line and the options kept with the
 * pairing, settles which collection is meant, stores a changed pairing and its options, and only
 * then starts the sync engine. The pairing and its options live in one state object, chosen by the
 * kind of book. runSync does not parse, so a UsageError from parseSyncCommand reaches whoever
 * called that.
 */
#include "tool/sync_command.h"

#include "base/failure.h"
#include "records/book_name.h"
#include "sync/carddav_collection.h"
#include "sync/carddav_discovery.h"
#include "sync/credentials.h"
#include "sync/pairing_options.h"
#include "sync/pg_sync_state.h"
#include "sync/recordset_book.h"
#include "sync/sqlite_sync_state.h"
#include "sync/sync_engine.h"
#include "tool/command_line.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>

#include <termios.h>
#include <unistd.h>

namespace {

// Messages go to the error stream, so the output stream carries only what showPairing and
// listBooks write.
void say(QIODevice &err, const QString &message)
{
    err.write(QStringLiteral("addressbook-tool: %1\n").arg(message).toUtf8());
}

// Takes an option's value in either form. From --user=ann it returns ann and leaves i alone; from
// --user ann it moves i on to the value, so that the caller's loop does not read it again as an
// operand. The next argument is taken whatever it looks like, even with a dash in front.
QString optionValue(const QStringList &arguments, qsizetype &i, const QString &option)
{
    const QString &arg = arguments[i];
    if (arg.startsWith(option + u'='))
        return arg.mid(option.size() + 1);
    if (++i == arguments.size())
        throw UsageError(QStringLiteral("%1 needs a value after it").arg(option));
    return arguments[i];
}

// The name has to be the whole argument or be followed by an equals sign, so --users is not taken
// for --user.
bool isOption(const QString &arg, const char *option)
{
    const QLatin1String name(option);
    return arg == name || arg.startsWith(name + u'=');
}

// The password typed once on the terminal, not echoed; a line of standard input when there is
// no terminal (a script that pipes it in).
QString askPassword(const ToolStreams &streams, const QString &key)
{
    // Opening the terminal by its device name reaches the person at it even when standard input
    // and output are redirected.
    QFile tty(QStringLiteral("/dev/tty"));
    if (tty.open(QIODevice::ReadWrite)) {
        const int fd = tty.handle();
        termios saved{};
        const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
        if (isTerminal) {
            // Only ECHO is cleared, so the line can still be edited while it is typed. TCSAFLUSH
            // drops input typed before the prompt, and the saved settings are put back as soon as
            // the line is read.
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(fd, TCSAFLUSH, &quiet);
            tty.write(QStringLiteral("Password for %1: ").arg(key).toUtf8());
            tty.flush();
            const QByteArray line = tty.readLine();
            ::tcsetattr(fd, TCSAFLUSH, &saved);
            // With echo off the Enter that ended the line was not shown, so the cursor is moved on
            // here.
            tty.write("\n");
            // Only line-end characters are taken out: a space at either end stays part of the
            // password.
            return QString::fromUtf8(line).remove(u'\n').remove(u'\r');
        }
    }
    return QString::fromUtf8(streams.in.readLine()).remove(u'\n').remove(u'\r');
}

// Where to keep the password instead, said when the keyring cannot be used.
QString netrcInstead(const QString &user, const QString &host)
{
    return QStringLiteral("keep the password in ~/.netrc instead (a line \"machine %1 login %2 password ...\", "
                          "the file readable only by you: chmod 600 ~/.netrc)")
        .arg(host, user.isEmpty() ? QStringLiteral("USER") : user);
}

// The password from an owner-only ~/.netrc, else from the desktop's keyring (which is asked
// only when there is a session to ask in, and answers within seconds or not at all).
DavCredentials credentialsFor(const SyncCommand &command, const QUrl &url, const QString &keptUser,
                              const ToolStreams &streams, QString *notFoundWhy)
{
    DavCredentials credentials;
    // The command line goes before the URL, and the URL before the pairing: with --user ann and
    // bob in the URL the user is ann. The result may still be empty, and then a login from
    // ~/.netrc can fill it.
    credentials.user = !command.user.isEmpty() ? command.user : !url.userName().isEmpty() ? url.userName() : keptUser;
    const QString key = secretKey(credentials.user, url.host());
    if (command.storePassword) {
        // The keyring is asked further down only when a user is known, so a password stored
        // without one would not be looked up again.
        if (credentials.user.isEmpty())
            throw UsageError(QStringLiteral("--store-password needs a user (--user or in the URL)"));
        // The password just typed serves this run too: once it is stored the function returns, and
        // neither ~/.netrc nor the keyring is read.
        credentials.password = askPassword(streams, key);
        try {
            storeSecret(key, credentials.password);
        } catch (const Failure &failure) {
            throw Failure(QStringLiteral("%1; %2").arg(failure.message(), netrcInstead(credentials.user, url.host())));
        }
        return credentials;
    }
    std::optional<NetrcLogin> netrc;
    // A refused ~/.netrc is held back rather than thrown at once, because the keyring may still
    // have the password. It is thrown below only when that brought nothing.
    std::optional<Failure> netrcRefused;
    try {
        netrc = readNetrc(QDir::homePath() + QStringLiteral("/.netrc"), url.host(), credentials.user);
    } catch (const Failure &refused) {
        netrcRefused = refused;
    }
    // An entry without a password does not end the search; its login is used at the end if no user
    // is known by then.
    if (netrc && !netrc->password.isEmpty()) {
        if (credentials.user.isEmpty())
            credentials.user = netrc->login;
        credentials.password = netrc->password;
        return credentials;
    }
    if (!credentials.user.isEmpty() && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        try {
            // A keyring that fails does not end the run: the reason goes to notFoundWhy, with the
            // advice to use ~/.netrc, and the search goes on as if no password had been found.
            if (const std::optional<QString> secret = readSecret(key)) {
                credentials.password = *secret;
                return credentials;
            }
        } catch (const Failure &failure) {
            *notFoundWhy = QStringLiteral("%1; %2").arg(failure.message(), netrcInstead(credentials.user, url.host()));
        }
    }
    if (netrcRefused)
        throw *netrcRefused;
    // From here the credentials hold no password, at most a user.
    if (netrc && credentials.user.isEmpty())
        credentials.user = netrc->login;
    return credentials;
}

// Picks one address book among those found from the URL. When a name is asked for, the first book
// whose display name or last path part equals it is taken, upper and lower case told apart.
// Without a name a single book is taken as it is, while several are an error that lists them, so
// that the user makes the choice.
QUrl collectionFrom(DavClient &client, const SyncCommand &command, const QUrl &url)
{
    const std::vector<AddressBookFound> books = findAddressBooks(client, url);
    if (books.empty())
        throw Failure(QStringLiteral("the server at %1 holds no address book").arg(quoted(shownUrl(url))));
    QStringList names;
    for (const AddressBookFound &book : books) {
        // Skipping empty parts drops the piece after a closing slash, so /books/ann/work/ answers
        // to work. The path is decoded first, so a name with a space is compared as it reads.
        const QStringList parts = book.url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
        const QString last = parts.isEmpty() ? QString() : parts.last();
        if (!command.collection.isEmpty() && (book.name == command.collection || last == command.collection))
            return book.url;
        names.append(quoted(book.name));
    }
    if (command.collection.isEmpty() && books.size() == 1)
        return books.front().url;
    if (!command.collection.isEmpty())
        throw Failure(QStringLiteral("the server has no address book named %1; it has %2")
                          .arg(quoted(command.collection), names.join(QStringLiteral(", "))));
    throw UsageError(QStringLiteral("the server has several address books (%1); choose one with --collection NAME")
                         .arg(names.join(QStringLiteral(", "))));
}

// The settings of the command line, with what the pairing kept for those it does not give.
DavClientSettings clientSettings(const SyncCommand &command, const QUrl &url, const PairingOptions &kept,
                                 const ToolStreams &streams)
{
    DavClientSettings settings;
    // parseSyncCommand keeps the seconds between 1 and 3600, so the product is at most 3600000 and
    // fits an int.
    settings.timeoutMs = command.timeoutSeconds * 1000;
    // Once kept with the pairing, this holds for later runs without the flag. Giving the URL again
    // without the flag ends it, since syncBook then passes empty kept options.
    settings.insecureHttp = command.insecureHttp || kept.insecureHttp;
    if (!command.caFile.isEmpty()) {
        settings.caCertificates = QSslCertificate::fromPath(command.caFile, QSsl::Pem);
        // A missing or unreadable file gives an empty list as well, so it stops here instead of
        // connecting without the certificates asked for.
        if (settings.caCertificates.isEmpty())
            throw Failure(QStringLiteral("%1 holds no certificate in PEM form").arg(quoted(command.caFile)));
    } else if (!kept.caCertificates.isEmpty()) {
        // The pairing keeps the certificates themselves, not just the path, so later runs do not
        // need the file.
        settings.caCertificates = QSslCertificate::fromData(kept.caCertificates, QSsl::Pem);
    }
    settings.credentials = credentialsFor(command, url, kept.user, streams, &settings.passwordNotFoundWhy);
    return settings;
}

// The options to keep with the pairing: those given now, else those kept before.
PairingOptions optionsToKeep(const SyncCommand &command, const QUrl &url, const DavClientSettings &settings,
                             const PairingOptions &kept)
{
    // Starting from the kept options lets those not given this time live on.
    PairingOptions options = kept;
    // A user is kept only when the command line or the URL names one; a login that came from
    // ~/.netrc is not stored with the pairing.
    if (!command.user.isEmpty() || !url.userName().isEmpty())
        options.user = settings.credentials.user;
    if (!command.caFile.isEmpty()) {
        // A later run may start in another folder, where a relative path would name something
        // else.
        options.caFile = QFileInfo(command.caFile).absoluteFilePath();
        QByteArray pem;
        for (const QSslCertificate &certificate : settings.caCertificates)
            pem += certificate.toPem();
        options.caCertificates = pem;
    }
    options.insecureHttp = settings.insecureHttp;
    if (!command.collection.isEmpty())
        options.collectionName = command.collection;
    return options;
}

// Tells syncBook whether the options have to be stored again. An option added to the pairing has
// to be compared here too, or a change in it alone would not be kept.
bool sameOptions(const PairingOptions &a, const PairingOptions &b)
{
    return a.user == b.user && a.caFile == b.caFile && a.caCertificates == b.caCertificates
           && a.insecureHttp == b.insecureHttp && a.collectionName == b.collectionName;
}

void printReport(const SyncReport &report, const SyncCommand &command, QIODevice &err)
{
    // The preferred side's value is the one kept, so with --prefer local the line names the book
    // for the kept value and the server for the other.
    for (const SyncConflict &conflict : report.conflicts)
        say(err,
            QStringLiteral("conflict: %1 (entry %2), %3: kept %4 (%5), other %6 (%7), kept in the card's note")
                .arg(quoted(conflict.entry))
                .arg(conflict.id)
                .arg(QLatin1String(kEntryFields[conflict.field].caption), quoted(conflict.kept),
                     command.preferLocal ? QStringLiteral("book") : QStringLiteral("server"), quoted(conflict.other),
                     command.preferLocal ? QStringLiteral("server") : QStringLiteral("book")));
    // A dry run lists each planned change and returns before the totals, which would read as work
    // done.
    if (command.dryRun) {
        for (const QString &line : report.plannedHere)
            say(err, QStringLiteral("would change in the book: %1").arg(line));
        for (const QString &line : report.plannedThere)
            say(err, QStringLiteral("would change on the server: %1").arg(line));
        say(err, QStringLiteral("dry run: %1 changes in the book and %2 on the server; nothing was changed")
                     .arg(report.plannedHere.size())
                     .arg(report.plannedThere.size()));
        return;
    }
    say(err, QStringLiteral("synced: %1 up, %2 down, %3 merged, %4 conflicts, %5 deleted here, %6 deleted there")
                 .arg(report.up)
                 .arg(report.down)
                 .arg(report.merged)
                 .arg(report.conflicts.size())
                 .arg(report.deletedHere)
                 .arg(report.deletedThere));
}

// Hrefs the server named outside the address book: never taken for its cards.
void printSkipped(const CardDavCollection &cards, QIODevice &err)
{
    if (cards.skippedCount() == 0)
        return;
    QStringList named;
    for (const QString &href : cards.skippedHrefs())
        named.append(quoted(href));
    // The count can be higher than the number of hrefs listed: 12 skipped with 10 listed ends in
    // "and 2 more".
    const qsizetype more = cards.skippedCount() - cards.skippedHrefs().size();
    say(err, QStringLiteral("skipped %1 the server named outside the address book %2 (on another host or in another "
                            "collection), left alone there and here: %3%4")
                 .arg(cards.skippedCount() == 1 ? QStringLiteral("1 card")
                                                : QStringLiteral("%1 cards").arg(cards.skippedCount()),
                      quoted(shownUrl(cards.url())), named.join(QStringLiteral(", ")),
                      more > 0 ? QStringLiteral(" and %1 more").arg(more) : QString()));
}

// The book's name alone decides which kind of state is opened, so the same name has to be used
// from run to run to find the pairing again.
std::unique_ptr<SyncState> stateOf(const QString &book)
{
    if (isServerBookName(book))
        return std::make_unique<PgSyncState>(book);
    return std::make_unique<SqliteSyncState>(book);
}

// The options are reached through the same object as the pairing. A state class that does not also
// implement PairingOptionsStore makes this cast throw std::bad_cast, so a new kind returned by
// stateOf has to implement both. The reference lasts only as long as the state.
PairingOptionsStore &optionsOf(SyncState &state)
{
    return dynamic_cast<PairingOptionsStore &>(state);
}

// The pairing of a book and what is kept with it, one line each.
int showPairing(const SyncCommand &command, const ToolStreams &streams)
{
    // All that is shown comes from the state kept for the book: no DavClient is made, so no
    // password is needed for the address book's server.
    const std::unique_ptr<SyncState> state = stateOf(command.book);
    const std::optional<SyncPairing> pairing = state->pairing();
    if (!pairing)
        throw UsageError(QStringLiteral("%1 is not paired with an address book yet; give its URL")
                             .arg(quoted(shownBookName(command.book))));
    const PairingOptions options = optionsOf(*state).pairingOptions();
    QString shown = QStringLiteral("address book\t%1\n").arg(pairing->collection);
    if (!options.user.isEmpty())
        shown += QStringLiteral("user\t%1\n").arg(options.user);
    if (!options.caCertificates.isEmpty()) {
        QStringList names;
        for (const QSslCertificate &certificate : QSslCertificate::fromData(options.caCertificates, QSsl::Pem))
            names.append(certificate.subjectDisplayName());
        shown += QStringLiteral("--ca\t%1 (%2)\n").arg(options.caFile, names.join(QStringLiteral(", ")));
    }
    if (options.insecureHttp)
        shown += QStringLiteral("--insecure-http\n");
    if (!options.collectionName.isEmpty())
        shown += QStringLiteral("--collection\t%1\n").arg(options.collectionName);
    // The token's value is not shown, only whether there is one.
    shown += QStringLiteral("sync token\t%1\n")
                 .arg(pairing->syncToken.isEmpty() ? QStringLiteral("none yet") : QStringLiteral("kept"));
    streams.out.write(shown.toUtf8());
    return kToolDone;
}

// Which side is empty, what the other would lose, and how to go on when it is meant.
QString emptiedSideMessage(const EmptiedSide &refused)
{
    // The side that was emptied and the side that would lose by it are opposite ones. With an
    // empty book, 12 synced and 12 to delete, the message says that the last sync left 12 entries
    // in the book and that syncing would delete 12 cards on the server.
    const bool bookEmpty = refused.side == EmptiedSide::Side::Book;
    const auto counted = [](int count, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
    };
    const QString side = bookEmpty ? QStringLiteral("the book") : QStringLiteral("the address book on the server");
    const QString left =
        bookEmpty ? counted(refused.synced, "entry", "entries") : counted(refused.synced, "card", "cards");
    // A side can also hold things while none of them is from the last sync, and calling it empty
    // would then be wrong.
    const QString state = refused.holdsNothing
                              ? QStringLiteral("%1 is empty, while the last sync left %2 in it").arg(side, left)
                              : QStringLiteral("%1 holds none of the %2 the last sync left in it").arg(side, left);
    const QString loss =
        bookEmpty ? QStringLiteral("delete %1 of the address book on the server")
                        .arg(counted(refused.wouldDelete, "card", "cards"))
                  : QStringLiteral("delete %1 of the book").arg(counted(refused.wouldDelete, "entry", "entries"));
    return QStringLiteral("sync refused: %1; syncing would %2. Nothing was changed. If they were deleted on purpose, "
                          "sync again with --force-delete")
        .arg(state, loss);
}

// With --list the parser fills either the book or the URL. A book shows its kept pairing; a URL
// asks the server, with empty kept options, so only what the command line gives applies.
int listBooks(const SyncCommand &command, const ToolStreams &streams)
{
    if (!command.book.isEmpty())
        return showPairing(command, streams);
    const QUrl url(command.url, QUrl::StrictMode);
    DavClient client(clientSettings(command, url, {}, streams));
    for (const AddressBookFound &book : findAddressBooks(client, url))
        streams.out.write(QStringLiteral("%1\t%2\n").arg(book.name, shownUrl(book.url)).toUtf8());
    return kToolDone;
}

int syncBook(const SyncCommand &command, const ToolStreams &streams)
{
    // A dry run must leave nothing behind, so a missing book is refused there instead of being
    // made.
    RecordsetBook book(command.book, command.dryRun ? MissingBook::Refused : MissingBook::Made);
    std::unique_ptr<SyncState> kept = stateOf(command.book);
    SyncState &state = *kept;
    PairingOptionsStore &optionStore = optionsOf(state);
    const std::optional<SyncPairing> pairing = state.pairing();
    // Past this check there is a URL or a pairing, which is why the pairing can be read below when
    // the URL is empty.
    if (command.url.isEmpty() && !pairing)
        throw UsageError(QStringLiteral("%1 is not paired with an address book yet; give its URL")
                             .arg(quoted(shownBookName(command.book))));
    // A new URL pairs anew: nothing kept with the old pairing carries over.
    const PairingOptions keptOptions = command.url.isEmpty() ? optionStore.pairingOptions() : PairingOptions{};
    const QUrl given(command.url.isEmpty() ? pairing->collection : command.url, QUrl::StrictMode);
    const DavClientSettings settings = clientSettings(command, given, keptOptions, streams);
    DavClient client(settings);
    QUrl collection = given;
    bool paired = false;
    // The search for address books runs for a first pairing, a given URL or a given --collection.
    // Otherwise the kept collection is used directly.
    if (!pairing || !command.url.isEmpty() || !command.collection.isEmpty()) {
        collection = collectionFrom(client, command, given);
        // The user name is taken out before the URL becomes text, so it is not stored with the
        // pairing and does not make the same collection look like another one.
        collection.setUserInfo(QString());
        const QString named = collection.toString(QUrl::FullyEncoded);
        // Naming the collection already paired does not pair anew, so pair is not called for it.
        if (!pairing || pairing->collection != named) {
            if (pairing)
                say(streams.err, QStringLiteral("the book was paired with %1; it is now paired with %2")
                                     .arg(quoted(pairing->collection), quoted(named)));
            if (!command.dryRun)
                state.pair(named);
            paired = true;
        }
    }
    const PairingOptions options = optionsToKeep(command, given, settings, keptOptions);
    // The pairing and its options are stored before the sync starts, so after a sync that fails
    // the next run needs no URL. Unchanged options are not written again.
    if (!command.dryRun && (paired || !sameOptions(options, optionStore.pairingOptions())))
        optionStore.keepPairingOptions(options);
    CardDavCollection cards(client, collection);
    SyncOptions syncOptions;
    syncOptions.preferred = command.preferLocal ? PreferredSide::Book : PreferredSide::Server;
    syncOptions.dryRun = command.dryRun;
    syncOptions.useSyncTokens = !command.etagsOnly;
    syncOptions.forceDelete = command.forceDelete;
    // When this throws, neither the skipped cards nor the report is printed; runSync tells the
    // reason instead.
    const SyncReport report = syncWithCollection(book, state, cards, syncOptions);
    printSkipped(cards, streams.err);
    printReport(report, command, streams.err);
    return kToolDone;
}

} // namespace

SyncCommand parseSyncCommand(const QStringList &arguments)
{
    SyncCommand command;
    QStringList operands;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // After -- an argument is an operand even with a dash in front, so a book with such a name
        // can still be given.
        if (optionsEnded || !arg.startsWith(u'-')) {
            operands.append(arg);
        } else if (arg == u"--") {
            optionsEnded = true;
        } else if (arg == u"--list") {
            command.list = true;
        } else if (arg == u"--dry-run") {
            command.dryRun = true;
        } else if (arg == u"--store-password") {
            command.storePassword = true;
        } else if (arg == u"--insecure-http") {
            command.insecureHttp = true;
        } else if (arg == u"--etags-only") {
            command.etagsOnly = true;
        } else if (arg == u"--force-delete") {
            command.forceDelete = true;
        } else if (isOption(arg, "--collection")) {
            command.collection = optionValue(arguments, i, QStringLiteral("--collection"));
        } else if (isOption(arg, "--user")) {
            command.user = optionValue(arguments, i, QStringLiteral("--user"));
        } else if (isOption(arg, "--ca")) {
            command.caFile = optionValue(arguments, i, QStringLiteral("--ca"));
        } else if (isOption(arg, "--timeout")) {
            bool ok = false;
            command.timeoutSeconds = optionValue(arguments, i, QStringLiteral("--timeout")).toInt(&ok);
            if (!ok || command.timeoutSeconds < 1 || command.timeoutSeconds > 3600)
                throw UsageError(QStringLiteral("--timeout takes seconds, from 1 to 3600"));
        } else if (isOption(arg, "--prefer")) {
            const QString side = optionValue(arguments, i, QStringLiteral("--prefer"));
            if (side != u"local" && side != u"server")
                throw UsageError(QStringLiteral("--prefer takes local or server, not %1").arg(quoted(side)));
            command.preferLocal = side == u"local";
        } else if (isOption(arg, "--password")) {
            // This has to come before the unknown option branch, whose message repeats the
            // argument and would show the password in --password=VALUE.
            throw UsageError(QStringLiteral("a password is never given on the command line; use --store-password "
                                            "or ~/.netrc"));
        } else {
            throw UsageError(QStringLiteral("unknown option %1 for sync").arg(quoted(arg)));
        }
    }
    if (command.list) {
        if (operands.size() != 1)
            throw UsageError(QStringLiteral("sync --list needs a URL, or a paired BOOK, alone"));
        // Only these two beginnings, in upper or lower case, make the operand a URL; other text is
        // taken as the name of a book.
        const bool isUrl = operands[0].startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                           || operands[0].startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
        (isUrl ? command.url : command.book) = operands[0];
    } else {
        if (operands.isEmpty() || operands.size() > 2)
            throw UsageError(QStringLiteral("sync needs BOOK and at most one URL"));
        command.book = operands[0];
        // With one operand value(1) is the empty text, which tells syncBook to use the kept
        // pairing.
        command.url = operands.value(1);
    }
    if (!command.url.isEmpty()) {
        const QUrl url(command.url, QUrl::StrictMode);
        // QUrl turns the scheme into lower case, so HTTP in capitals passes this comparison.
        if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
            throw UsageError(QStringLiteral("%1 is not an http or https URL").arg(quoted(shownUrl(url))));
        if (!url.password().isEmpty())
            throw UsageError(QStringLiteral("a password is never given on the command line, not even in the URL; "
                                            "use --store-password or ~/.netrc"));
    }
    return command;
}

int runSync(const SyncCommand &command, const ToolStreams &streams)
{
    // Handlers are tried in order, so one for a type derived from Failure has to stand before
    // Failure's own. Only a UsageError ends in kToolBadUsage; a refused sync and a failed one both
    // end in kToolBadInput, and other exceptions pass on to the caller.
    try {
        return command.list ? listBooks(command, streams) : syncBook(command, streams);
    } catch (const UsageError &error) {
        say(streams.err, error.message());
        return kToolBadUsage;
    } catch (const EmptiedSide &refused) {
        say(streams.err, emptiedSideMessage(refused));
        return kToolBadInput;
    } catch (const Failure &failure) {
        say(streams.err, QStringLiteral("sync failed: %1; what was synced until then is kept on both sides, and the "
                                        "next sync goes on from there")
                             .arg(failure.message()));
        return kToolBadInput;
    }
}
