/*
 * Sorts the argument list into a ProgramArguments and leaves the printing to the caller.
 * readProgramArguments walks the list once, passes over Qt's options by the two tables and gathers
 * the rest as operands, which are judged only after the walk. The first help, version or wrong
 * option met ends the walk through answer(), so nothing after it is looked at.
 */
#include "app/program_arguments.h"

#include "records/book_name.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// QGuiApplication's and QApplication's own options (Qt 6), which Qt takes out of the command
// line itself. Those that take a value take it as the next argument or after "=".
constexpr std::array<std::u16string_view, 16> kQtOptionsWithValue = {
    u"platform",   u"platformpluginpath", u"platformtheme", u"plugin",  u"qwindowgeometry", u"geometry", u"qwindowicon",
    u"icon",       u"qwindowtitle",       u"title",         u"session", u"display",         u"name",     u"style",
    u"stylesheet", u"qmljsdebugger"};
// These stand alone: "-sync=1" is answered with Usage, as is an option in neither table.
constexpr std::array<std::u16string_view, 6> kQtFlags = {u"reverse", u"widgetcount", u"testability",
                                                         u"nograb",  u"dograb",      u"sync"};

template <std::size_t N>
bool among(const std::array<std::u16string_view, N> &names, const QString &name)
{
    // The view borrows the buffer of `name` without copying it, so it must not outlive `name`. The
    // comparison is exact, case included.
    const std::u16string_view wanted(reinterpret_cast<const char16_t *>(name.utf16()),
                                     static_cast<std::size_t>(name.size()));
    return std::find(names.begin(), names.end(), wanted) != names.end();
}

// A command line answered without a window: help, the version, or a wrong one.
ProgramArguments answer(ProgramArguments::Action action)
{
    // Starts from a fresh object, so what was read before is dropped: "--desktop --help" leaves
    // fromLauncher false.
    ProgramArguments answered;
    answered.action = action;
    return answered;
}

} // namespace

ProgramArguments readProgramArguments(const QStringList &arguments)
{
    ProgramArguments read;
    QStringList operands;
    // Index 0 is the program's name. An empty list skips the loop and gives Run with no book.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == u"--help" || arg == u"-h")
            return answer(ProgramArguments::Action::Help);
        if (arg == u"--version")
            return answer(ProgramArguments::Action::Version);
        if (arg == u"--desktop") {
            read.fromLauncher = true;
            continue;
        }
        // A file whose name begins with "-" can still be named as "./-name".
        if (!arg.startsWith(u'-') || arg == u"-") {
            operands.append(arg);
            continue;
        }
        // Qt reads its options with one dash or two.
        QString name = arg.mid(arg.startsWith(QStringLiteral("--")) ? 2 : 1);
        // Cut at the first "=", so "--title=a=b" is looked up as "title".
        const qsizetype equals = name.indexOf(u'=');
        const bool valueAttached = equals >= 0;
        if (valueAttached)
            name.truncate(equals);
        if (among(kQtOptionsWithValue, name)) {
            // Steps over a separate value, so it is taken neither for the book nor for an option:
            // in "-style --help" the second word is the style. An attached value leaves `i` alone.
            if (!valueAttached && ++i >= arguments.size())
                return answer(ProgramArguments::Action::Usage);
        } else if (!among(kQtFlags, name) || valueAttached) {
            // A bare "--" ends here too, its name being empty; it does not mark the end of the
            // options.
            return answer(ProgramArguments::Action::Usage);
        }
    }
    // Counted after the loop, so "a b --help" still gives Help.
    if (operands.size() > 1)
        return answer(ProgramArguments::Action::Usage);
    if (!operands.isEmpty()) {
        if (isKeywordConnectionString(operands.front())) {
            ProgramArguments refused = answer(ProgramArguments::Action::Usage);
            // Ends with its own newline, since the usage text follows it.
            refused.refusal = QStringLiteral(
                "addressbook: a book given as a connection string of keywords (host=... dbname=...) is not taken; "
                "give a shared book as a postgresql:// URI (postgresql://USER@HOST/DATABASE), or a file of such a "
                "name as ./NAME\n");
            return refused;
        }
        read.book = operands.front();
    }
    return read;
}

QString usageText()
{
    return QStringLiteral("Usage: addressbook [--desktop] [BOOK]\n"
                          "       addressbook --help | --version\n"
                          "\n"
                          "Opens the address book BOOK, an address book file or a postgresql:// URI of a shared\n"
                          "book; with none, \"Addresses.mdb\" in the working directory.\n"
                          "\n"
                          "  --desktop  started from the desktop's menu: works in ~/.local/share/addressbook\n"
                          "             (under $XDG_DATA_HOME when set) instead of the working directory\n"
                          "  --help     shows this text\n"
                          "  --version  shows the program's name and version\n"
                          "\n"
                          "Exit status: 0 when the program ended, 1 when no display was found, 2 on a wrong\n"
                          "command line.\n"
                          "See addressbook(1).\n");
}

QString versionText()
{
    return QStringLiteral("addressbook %1\n").arg(QLatin1String(ADDRESSBOOK_VERSION));
}
