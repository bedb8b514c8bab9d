// The built addressbook-tool as a shell runs it: exit status 0, 1 and 2, standard input and
// output for "-", messages on stderr naming the file and line, and a bad record or a dry run
// storing nothing.
#include "tests/contacts/contact_fixtures.h"
#include "tests/support/book_fixture.h"
#include "tests/support/child_processor_limit.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/tool_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

class ToolCliTest : public ::testing::Test {
protected:
    QString path(const char *name) const { return dir.path(QLatin1String(name)); }
    TempDir dir;
};

TEST_F(ToolCliTest, BadUsageEndsWithStatusTwoAndSaysWhy)
{
    const struct {
        QStringList arguments;
        const char *says;
    } cases[] = {
        {{}, "no command"},
        {{"list"}, "unknown command \"list\""},
        {{"export"}, "needs BOOK"},
        {{"export", "a.mdb", "b.vcf", "c.vcf"}, "needs BOOK"},
        {{"export", "--dry-run", "a.mdb"}, "unknown option \"--dry-run\""},
        {{"import", "--format", "xml", "a.mdb"}, "unknown format \"xml\""},
        {{"import", "--format"}, "needs vcard, csv or ldif"},
        {{"import", "--format=csv", "--format=csv", "a.mdb"}, "twice"},
        {{"copy", "a.mdb"}, "FROM and TO"},
        {{"copy", "a.mdb", "-"}, "between books"},
        {{"export", "-"}, "BOOK must be"},
        {{"--version", "x"}, "nothing after it"},
        {{"export", "host=db.example dbname=office password=s3cret-word"}, "connection string of keywords"},
        {{"import", "--", " user = clerk password=s3cret-word", "x.vcf"}, "connection string of keywords"},
        {{"copy", "a.mdb", "dbname=office password=s3cret-word"}, "connection string of keywords"},
        {{"sync", "password=s3cret-word host=db", "https://dav.example/"}, "connection string of keywords"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ToolRun run = tool(c.arguments, {}, dir.path(QString()));
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("addressbook-tool: "))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(run.err.contains(QStringLiteral("s3cret"))) << run.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("a.mdb")));
    EXPECT_EQ(QDir(dir.path(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

TEST_F(ToolCliTest, HelpAndVersionGoToStandardOutput)
{
    // The whole text, so that a line added, changed or lost is seen (and the man page kept in step).
    const ToolRun help = tool({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.toStdString(),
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
    EXPECT_TRUE(help.err.isEmpty());
    const ToolRun version = tool({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QByteArray("addressbook-tool " ADDRESSBOOK_VERSION "\n"));
}

TEST_F(ToolCliTest, ExportWritesStandardOutputOrAFileInTheFormatAskedOrNamed)
{
    makeBook(path("b.mdb"), {row("Ann", "Lee", "1 Main St", "Town", "ST"), row("Bob", "<null>")});
    const ToolRun toStdout = tool({QStringLiteral("export"), path("b.mdb")});
    EXPECT_EQ(toStdout.status, 0) << toStdout.err.toStdString();
    EXPECT_TRUE(toStdout.out.startsWith("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Lee\r\n"));
    EXPECT_EQ(tool({QStringLiteral("export"), path("b.mdb"), QStringLiteral("-")}).out, toStdout.out);

    EXPECT_EQ(tool({QStringLiteral("export"), path("b.mdb"), path("out.vcf")}).status, 0);
    EXPECT_EQ(TempDir::read(path("out.vcf")), toStdout.out);

    const QByteArray csv = "ID,FirstName,LastName,Address,City,StateOrProvince\r\n1,Ann,Lee,1 Main St,Town,ST\r\n"
                           "2,Bob,,,,\r\n";
    EXPECT_EQ(tool({QStringLiteral("export"), path("b.mdb"), path("out.CSV")}).status, 0);
    EXPECT_EQ(TempDir::read(path("out.CSV")), csv);
    EXPECT_EQ(tool({QStringLiteral("export"), QStringLiteral("--format=csv"), path("b.mdb")}).out, csv);
    EXPECT_EQ(tool({QStringLiteral("export"), path("b.mdb"), QStringLiteral("--format"), QStringLiteral("csv"),
                    QStringLiteral("-")})
                  .out,
              csv);

    // LDIF by name or by --format; it imports into another book as the same entries.
    EXPECT_EQ(tool({QStringLiteral("export"), path("b.mdb"), path("out.ldif")}).status, 0);
    const QByteArray ldif = TempDir::read(path("out.ldif"));
    EXPECT_TRUE(ldif.startsWith("dn: cn=Ann Lee\nobjectclass: top\n")) << ldif.toStdString();
    EXPECT_EQ(tool({QStringLiteral("export"), QStringLiteral("--format=ldif"), path("b.mdb")}).out, ldif);
    const ToolRun imported = tool({QStringLiteral("import"), path("c.mdb"), path("out.ldif")});
    EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
    EXPECT_EQ(tool({QStringLiteral("export"), QStringLiteral("--format=csv"), path("c.mdb")}).out, csv);
}

TEST_F(ToolCliTest, ImportReadsStandardInputKeepsEveryColumnAndSaysWhatWentWhere)
{
    const ToolRun run = tool({QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("csv"),
                              path("new.mdb"), QStringLiteral("-")},
                             "Given Name,Family Name,Phone,Notes\r\nAnn,Lee,555,Springfield\r\n");
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.err,
              QStringLiteral("addressbook-tool: standard input: the five fields: names from the name columns 1\n"
                             "addressbook-tool: standard input: kept in the cards: 1 NOTE, 1 TEL\n"
                             "addressbook-tool: 1 entries stored in \"%1\", 1 of them with a card of their "
                             "own.\n")
                  .arg(path("new.mdb")));
    EXPECT_EQ(readBook(path("new.mdb")), std::vector<Row>{row("Ann", "Lee", "", "", "")});
    const ToolRun exported = tool({QStringLiteral("export"), path("new.mdb")});
    EXPECT_EQ(exported.out, QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\nTEL:555\r\n"
                                       "NOTE:Springfield\r\nEND:VCARD\r\n"));
    EXPECT_EQ(exported.err, QStringLiteral("addressbook-tool: 1 entries written to standard output, 1 of them from the "
                                           "card kept for them.\n"));
}

TEST_F(ToolCliTest, ABadRecordStoresNothingAndTheMessageNamesFileAndLine)
{
    makeBook(path("b.mdb"), {row("Old")});
    const QString vcf =
        dir.write(QStringLiteral("bad.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Good\r\nEND:VCARD\r\n"
                                             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;X=\"open:x\r\nEND:VCARD\r\n"
                                             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Also good\r\nEND:VCARD\r\n"
                                             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:no end\r\n");
    const ToolRun run = tool({QStringLiteral("import"), path("b.mdb"), vcf});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("addressbook-tool: %1:7: ").arg(vcf))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("nothing was stored")));
    EXPECT_EQ(readBook(path("b.mdb")), std::vector<Row>{row("Old")});

    // --skip-bad stores the good cards and lists each bad one with its line.
    const ToolRun skipping = tool({QStringLiteral("import"), QStringLiteral("--skip-bad"), path("b.mdb"), vcf});
    EXPECT_EQ(skipping.status, 0) << skipping.err.toStdString();
    EXPECT_TRUE(skipping.err.contains(QStringLiteral("%1:7: skipped: this is not a vCard line").arg(vcf)))
        << skipping.err.toStdString();
    EXPECT_TRUE(
        skipping.err.contains(QStringLiteral("%1:13: skipped: the vCard that begins here has no END:VCARD").arg(vcf)))
        << skipping.err.toStdString();
    EXPECT_EQ(readBook(path("b.mdb")), (std::vector<Row>{row("Old"), row("Good"), row("Also good")}));

    const ToolRun toMissing = tool({QStringLiteral("import"), path("missing.mdb"), vcf});
    EXPECT_EQ(toMissing.status, 1);
    EXPECT_FALSE(QFile::exists(path("missing.mdb")));

    const ToolRun csv =
        tool({QStringLiteral("import"), QStringLiteral("--format=csv"), path("b.mdb")}, "City\r\nok\r\n\"open\r\n");
    EXPECT_EQ(csv.status, 1);
    EXPECT_TRUE(csv.err.startsWith(QStringLiteral("addressbook-tool: standard input:3: "))) << csv.err.toStdString();
}

TEST_F(ToolCliTest, ADryRunPrintsWhatWouldBeStoredAndStoresNothing)
{
    makeBook(path("b.mdb"), {row("Old")});
    const QByteArray before = TempDir::read(path("b.mdb"));
    const ToolRun run =
        tool({QStringLiteral("import"), QStringLiteral("--dry-run"), path("b.mdb"), QStringLiteral("-")},
             contactFixture("web-3.0.vcf"));
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QByteArray("ID,FirstName,LastName,Address,City,StateOrProvince\r\n"
                                  "1,Tom,O'Hara,\"9 Mill Street\nBuilding C\",Springfield,Massachusetts 01101\r\n"
                                  "2,Orchard Lane Bakery,,,,\r\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("nothing was stored"))) << run.err.toStdString();
    EXPECT_EQ(TempDir::read(path("b.mdb")), before);

    EXPECT_EQ(tool({QStringLiteral("import"), QStringLiteral("--dry-run"), path("none.mdb"), QStringLiteral("-")},
                   contactFixture("web-3.0.vcf"))
                  .status,
              0);
    EXPECT_FALSE(QFile::exists(path("none.mdb")));
}

TEST_F(ToolCliTest, BooksAndFilesThatCannotServeEndWithStatusOneNamingThem)
{
    dir.write(QStringLiteral("notes.txt"), "not a book\n");
    makeBook(path("b.mdb"), {row("Ann")});
    const struct {
        QStringList arguments;
        QString says;
    } cases[] = {
        {{"export", path("missing.mdb")}, QStringLiteral("\"%1\" does not exist").arg(path("missing.mdb"))},
        {{"export", path("notes.txt")}, QStringLiteral("\"%1\" is not an address book").arg(path("notes.txt"))},
        {{"import", path("notes.txt"), path("b.mdb")}, QStringLiteral("%1:1: expected BEGIN:VCARD").arg(path("b.mdb"))},
        {{"import", path("b.mdb"), path("none.vcf")}, QStringLiteral("\"%1\" could not be read").arg(path("none.vcf"))},
        {{"export", path("b.mdb"), path("no/such/folder/out.vcf")}, QStringLiteral("could not be written")},
        {{"copy", path("missing.mdb"), path("c.mdb")}, QStringLiteral("does not exist")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ToolRun run = tool(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("addressbook-tool: "))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    }
    EXPECT_EQ(TempDir::read(path("notes.txt")), QByteArray("not a book\n"));
    EXPECT_FALSE(QFile::exists(path("missing.mdb")));
    EXPECT_FALSE(QFile::exists(path("c.mdb")));
}

TEST_F(ToolCliTest, AServerBookThatCannotBeReachedIsNamedWithoutItsPassword)
{
    const QString uri = QStringLiteral("postgresql://ann:secret@localhost/none?host=%1").arg(path("no-socket-here"));
    for (const QStringList &arguments : {QStringList{"export", uri}, QStringList{"copy", uri, path("c.mdb")},
                                         QStringList{"import", uri, path("none.vcf")}}) {
        SCOPED_TRACE(arguments.front().toStdString());
        dir.write(QStringLiteral("none.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nEND:VCARD\r\n");
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("ann:*****@localhost"))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("secret"))) << run.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("c.mdb")));
}

TEST_F(ToolCliTest, APasswordInTheUriIsBlankedInTheArgumentMemoryWhileItRuns)
{
    const QString uri = QStringLiteral("postgresql://ann:s3cret-word@localhost/none?host=%1").arg(path("no-socket"));
    QProcess process;
    limitProcessorTime(process, 5);
    // Reading the cards from standard input, it waits for them with the arguments in place.
    process.start(QStringLiteral(ADDRESSBOOK_TOOL), {QStringLiteral("import"), uri, QStringLiteral("-")});
    ASSERT_TRUE(process.waitForStarted());
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
    QByteArray seen;
    for (int tries = 0; tries < 500; ++tries) {
        cmdline.close();
        seen = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
        if (seen.contains("ann:*****@localhost"))
            break;
        QThread::msleep(10);
    }
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_TRUE(seen.contains("ann:*****@localhost")) << seen.toStdString();
    EXPECT_FALSE(seen.contains("s3cret")) << seen.toStdString();
    EXPECT_EQ(process.exitCode(), 1); // no server there
}

TEST_F(ToolCliTest, TheReadmesSampleFillsANewBook)
{
    const ToolRun run = tool({QStringLiteral("import"), path("Addresses.mdb"), QStringLiteral(ADDRESSBOOK_SAMPLE)});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const std::vector<Row> stored = readBook(path("Addresses.mdb"));
    EXPECT_EQ(stored.size(), 10u);
    for (const Row &entry : stored) {
        for (const FieldValue &value : entry)
            EXPECT_FALSE(value.value_or(QString()).isEmpty()) << entry[0].value_or(QString()).toStdString();
    }
}

TEST_F(ToolCliTest, CopyFillsANewBook)
{
    makeBook(path("a.mdb"), {row("Ann", "<null>", ""), row("Bob")});
    const ToolRun run = tool({QStringLiteral("copy"), path("a.mdb"), path("c.mdb")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(readBook(path("c.mdb")), readBook(path("a.mdb")));
    const ToolRun again = tool({QStringLiteral("copy"), path("a.mdb"), path("c.mdb")});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already holds entries")));
}

// A book another program keeps locked: the tool says so in its own words, naming no control of
// the window's.
TEST_F(ToolCliTest, ABookInUseIsSaidToBeWithoutTheWindowsControls)
{
    makeBook(path("b.mdb"), {row("Ann")});
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path("b.mdb")).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const ToolRun run = tool({"export", path("b.mdb"), "-"});
    sqlite3_close(other);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("is in use by another program"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("Try again once the other program has let go of it.")))
        << run.err.toStdString();
    for (const char *control : {"move", "Add", "Edit", "Search", "Print", "boxes", "Done"})
        EXPECT_FALSE(run.err.contains(QLatin1String(control))) << control << ": " << run.err.toStdString();
}

// A book whose view lists entries its table lacks, or whose file is damaged: the tool says what
// is wrong and what to run at a shell prompt, never the window's "close the program"; nothing is
// written and the book stays as it was.
TEST_F(ToolCliTest, ABookWithAFalseViewOrADamagedFileIsSaidWithWhatToRun)
{
    makeBook(path("view.mdb"), {row("Ann"), row("Bob")});
    sqlOn(path("view.mdb"), R"(DROP VIEW "Addresses Query"; CREATE VIEW "Addresses Query" AS SELECT ID + 10 AS ID,
                               FirstName, LastName, Address, City, StateOrProvince FROM Addresses)");
    makeBook(path("damaged.mdb"), std::vector<Row>(3000, row("Ann", "Ash", "1 Long Road Name")));
    QByteArray damaged = TempDir::read(path("damaged.mdb"));
    constexpr qsizetype kPage = 4096;
    damaged.replace(5 * kPage, kPage, QByteArray(kPage, '\x5a')); // a page of the table's entries
    dir.write(QStringLiteral("damaged.mdb"), damaged);
    dir.write(QStringLiteral("header.mdb"), QByteArray("SQLite format 3", 16) + QByteArray(8000, '\x5a'));
    const auto recovery = [this](const char *name, const char *recovered) {
        return QStringLiteral("sqlite3 \"%1\" .recover | sqlite3 \"%2\"").arg(path(name), path(recovered));
    };
    const struct {
        const char *book;
        QString says;
    } cases[] = {
        {"view.mdb",
         QStringLiteral("The address book \"%1\" was not opened: its view \"Addresses Query\" lists entries that its "
                        "table Addresses does not hold (2 of the 2 it lists: IDs 11 and 12). It was left as it was. "
                        "This makes the view a new book has: sqlite3 \"%1\" 'DROP VIEW \"Addresses Query\"; CREATE "
                        "VIEW \"Addresses Query\" AS SELECT ID, FirstName, LastName, Address, City, StateOrProvince "
                        "FROM Addresses ORDER BY ID'")
             .arg(path("view.mdb"))},
        {"damaged.mdb",
         QStringLiteral("The address book \"%1\" is damaged (database disk image is malformed). It was not opened, and "
                        "was left as it was. To recover its entries into a new file, run: %2")
             .arg(path("damaged.mdb"), recovery("damaged.mdb", "damaged (recovered).mdb"))},
        {"header.mdb",
         QStringLiteral("The file \"%1\" is not an address book: file is not a database. The file was left as it was. "
                        "If it is a damaged address book, this recovers its entries into a new file: %2")
             .arg(path("header.mdb"), recovery("header.mdb", "header (recovered).mdb"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.book);
        const QByteArray before = TempDir::read(path(c.book));
        for (const QStringList &arguments :
             {QStringList{"export", path(c.book), path("out.vcf")}, QStringList{"copy", path(c.book), path("c.mdb")}}) {
            const ToolRun run = tool(arguments);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, QStringLiteral("addressbook-tool: %1\n").arg(c.says));
            EXPECT_FALSE(run.err.contains(QLatin1String("close the program")));
        }
        EXPECT_FALSE(QFile::exists(path("out.vcf")));
        EXPECT_FALSE(QFile::exists(path("c.mdb")));
        EXPECT_EQ(TempDir::read(path(c.book)), before);
    }
}

} // namespace
