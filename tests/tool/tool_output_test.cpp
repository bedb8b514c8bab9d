// What the built addressbook-tool writes to: a file is replaced whole or left as it was, the
// book being read is never written over, a FIFO or a device is written as a stream and stays
// what it is, and every failure says which file and the system's reason. A reader that leaves
// early is said to have closed the output; a signal that ends an export leaves no temporary
// beside the file, and what a killed export left is removed by the next one.
#include "tests/support/book_fixture.h"
#include "tests/support/jet_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/tool_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// What a FIFO's read end receives until its writer closes it, or within 30 s at the most.
QByteArray readUntilHangUp(int fd)
{
    QByteArray bytes;
    for (int waited = 0; waited < 300; ++waited) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0)
            bytes.append(chunk, n);
        else if (n == 0 || (ready.revents & POLLHUP))
            break;
    }
    return bytes;
}

// Reads `count` bytes from `fd` (or what comes within 30 s) and closes it, as `head -c` does.
void readSomeAndLeave(int fd, int count)
{
    int got = 0;
    for (int waited = 0; waited < 300 && got < count; ++waited) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char chunk[64];
        const ssize_t n = read(fd, chunk, std::min<std::size_t>(sizeof chunk, static_cast<std::size_t>(count - got)));
        if (n == 0 && got == 0) {
            // A FIFO with no writer yet reads as at its end.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (n <= 0)
            break;
        got += static_cast<int>(n);
    }
    close(fd);
}

// The hidden files of `folder` whose names begin with `prefix`.
QStringList hiddenBeginning(const QString &folder, const QString &prefix)
{
    return QDir(folder).entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
}

class ToolOutputTest : public ::testing::Test {
protected:
    QString path(const char *name) const { return dir.path(QLatin1String(name)); }
    // A book big enough that its export takes a while to write.
    QString bigBook()
    {
        QString book = path("big.mdb");
        if (!QFile::exists(book))
            makeBook(book, std::vector<Row>(
                               20000, row("Someone with a long enough name", "and a last name", "and an address")));
        return book;
    }
    // Starts an export of `book` to `file`, and returns once its temporary beside `file` is there
    // (a new one: not one another export left).
    void startExportAndSeeItsTemporary(QProcess &child, const QString &book, const QString &file)
    {
        child.start(QStringLiteral(ADDRESSBOOK_TOOL), {QStringLiteral("export"), book, file});
        ASSERT_TRUE(child.waitForStarted());
        const QString prefix = u'.' + QFileInfo(file).fileName() + u'.';
        const QStringList before = hiddenBeginning(dir.path(QString()), prefix);
        for (int polled = 0; polled < 30000; ++polled) {
            const QStringList now = hiddenBeginning(dir.path(QString()), prefix);
            if (std::any_of(now.begin(), now.end(), [&before](const QString &name) { return !before.contains(name); }))
                return;
            ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        FAIL() << "the export made no temporary beside " << file.toStdString();
    }
    static mode_t modeOf(const QString &file)
    {
        struct stat st {};
        lstat(QFile::encodeName(file).constData(), &st);
        return st.st_mode;
    }
    TempDir dir;
};

TEST_F(ToolOutputTest, AnExportOntoTheBookItReadsIsRefusedByEveryNameOfIt)
{
    makeBook(path("b.mdb"), {row("Ann"), row("Bob")});
    makeBook(path("ro.mdb"), {row("Cy")});
    chmod(QFile::encodeName(path("ro.mdb")).constData(), 0444);
    QFile::copy(jetFixture("addresses-jet4.mdb"), path("access.mdb"));
    QFile::link(path("b.mdb"), path("link.mdb"));
    const QString folder = dir.path(QString());
    const struct {
        const char *what;
        QStringList arguments;
        QString book;
    } cases[] = {
        {"the same name", {"export", "b.mdb", "b.mdb"}, path("b.mdb")},
        {"through ./", {"export", "b.mdb", "./b.mdb"}, path("b.mdb")},
        {"an absolute path", {"export", "b.mdb", path("b.mdb")}, path("b.mdb")},
        {"a link to the book", {"export", "b.mdb", "link.mdb"}, path("b.mdb")},
        {"the book through a link", {"export", "link.mdb", "b.mdb"}, path("b.mdb")},
        {"as CSV", {"export", "--format", "csv", "b.mdb", "b.mdb"}, path("b.mdb")},
        {"a read-only book", {"export", "ro.mdb", "ro.mdb"}, path("ro.mdb")},
        {"an Access file", {"export", "access.mdb", "access.mdb"}, path("access.mdb")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = TempDir::read(c.book);
        const mode_t mode = modeOf(c.book);
        const ToolRun run = tool(c.arguments, {}, folder);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("is the address book being read: nothing was written")))
            << run.err.toStdString();
        EXPECT_EQ(TempDir::read(c.book), before);
        EXPECT_EQ(modeOf(c.book), mode);
    }
    EXPECT_TRUE(QFileInfo(path("link.mdb")).isSymLink());

    // Standard output appended to the book is the book too.
    const QByteArray before = TempDir::read(path("b.mdb"));
    ToolRunOptions appended;
    appended.standardOutput = path("b.mdb");
    appended.appendOutput = true;
    const ToolRun run = tool({QStringLiteral("export"), path("b.mdb"), QStringLiteral("-")}, appended);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("standard output is the address book being read")))
        << run.err.toStdString();
    EXPECT_EQ(TempDir::read(path("b.mdb")), before);
}

TEST_F(ToolOutputTest, AFifoOrACharacterDeviceIsWrittenAsAStreamAndStaysWhatItIs)
{
    makeBook(path("b.mdb"), {row("Ann", "Lee")});
    const ToolRun toFile = tool({QStringLiteral("export"), path("b.mdb"), path("file.vcf")});
    ASSERT_EQ(toFile.status, 0) << toFile.err.toStdString();
    const QByteArray vcard = TempDir::read(path("file.vcf"));

    ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    // Opened without waiting for a writer, so that a tool that replaced the FIFO fails the test
    // rather than leaving the reader waiting for ever.
    const int readEnd = open(QFile::encodeName(path("fifo")).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    QByteArray readBack;
    std::thread reader([&] { readBack = readUntilHangUp(readEnd); });
    const ToolRun toFifo = tool({QStringLiteral("export"), path("b.mdb"), path("fifo")});
    reader.join();
    close(readEnd);
    EXPECT_EQ(toFifo.status, 0) << toFifo.err.toStdString();
    EXPECT_EQ(readBack, vcard);
    EXPECT_TRUE(S_ISFIFO(modeOf(path("fifo"))));

    // /dev/full takes nothing: the failure says so, and the device stays.
    const ToolRun toFull = tool({QStringLiteral("export"), path("b.mdb"), QStringLiteral("/dev/full")});
    EXPECT_EQ(toFull.status, 1);
    EXPECT_TRUE(
        toFull.err.contains(QStringLiteral("The file \"/dev/full\" could not be written: writing failed (No space left "
                                           "on device).")))
        << toFull.err.toStdString();
    EXPECT_TRUE(S_ISCHR(modeOf(QStringLiteral("/dev/full"))));

    // A device node of our own, as root (CI runs as root): the null device, taking everything.
    if (geteuid() != 0)
        GTEST_SKIP() << "making a device node needs root";
    ASSERT_EQ(mknod(QFile::encodeName(path("null")).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
    const ToolRun toDevice = tool({QStringLiteral("export"), path("b.mdb"), path("null")});
    EXPECT_EQ(toDevice.status, 0) << toDevice.err.toStdString();
    EXPECT_TRUE(S_ISCHR(modeOf(path("null"))));
    EXPECT_FALSE(QFileInfo(path("null")).isFile());
}

TEST_F(ToolOutputTest, AFileNamedThroughALinkIsReplacedAndTheLinkStays)
{
    makeBook(path("b.mdb"), {row("Ann")});
    dir.write(QStringLiteral("target.vcf"), "old\n");
    QFile::link(path("target.vcf"), path("link.vcf"));
    const ToolRun run = tool({QStringLiteral("export"), path("b.mdb"), path("link.vcf")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(path("link.vcf")).isSymLink());
    EXPECT_TRUE(TempDir::read(path("target.vcf")).startsWith("BEGIN:VCARD"));
}

TEST_F(ToolOutputTest, AFailedWriteSaysWhyAndLeavesTheOldFileAsItWas)
{
    makeBook(path("big.mdb"),
             std::vector<Row>(200, row("Someone with a long enough name", "and a last name", "and an address")));
    dir.write(QStringLiteral("old.vcf"), "the old file\n");

    // A file size limit is the write error EFBIG, not the signal that would end the tool silently.
    ToolRunOptions limited;
    limited.fileSizeLimit = 10000;
    for (const char *name : {"new.vcf", "old.vcf"}) {
        SCOPED_TRACE(name);
        const ToolRun run = tool({QStringLiteral("export"), path("big.mdb"), path(name)}, limited);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("could not be written: writing failed (File too large)")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("\"%1\"").arg(path(name)))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("Unknown error")));
    }
    EXPECT_FALSE(QFile::exists(path("new.vcf")));
    EXPECT_EQ(TempDir::read(path("old.vcf")), QByteArray("the old file\n"));
    EXPECT_EQ(QDir(dir.path(QString())).entryList(QDir::Hidden | QDir::Files).size(), 2); // no temporary left

    // Standard output on a full device.
    for (const QString &format : {QStringLiteral("vcard"), QStringLiteral("csv")}) {
        ToolRunOptions full;
        full.standardOutput = QStringLiteral("/dev/full");
        const ToolRun run = tool(
            {QStringLiteral("export"), QStringLiteral("--format"), format, path("big.mdb"), QStringLiteral("-")}, full);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  QStringLiteral("addressbook-tool: standard output could not be written: No space left on device.\n"));
    }
}

TEST_F(ToolOutputTest, AnExportThatFailsAfterMegabytesWereWrittenLeavesTheOldFileAsItWas)
{
    // The file is written as it is made: two megabytes reach the new file before the last entry,
    // which a vCard cannot carry, stops the export.
    std::vector<Row> rows(20000, row("Someone with a long enough name", "and a last name", "and an address"));
    rows.push_back(row("Ann", "Lee", "a\x01z"));
    makeBook(path("big.mdb"), rows);
    dir.write(QStringLiteral("old.vcf"), "the old file\n");
    for (const char *name : {"new.vcf", "old.vcf"}) {
        SCOPED_TRACE(name);
        const ToolRun run = tool({QStringLiteral("export"), path("big.mdb"), path(name)});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("Entry 20001 of"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Nothing was written."))) << run.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("new.vcf")));
    EXPECT_EQ(TempDir::read(path("old.vcf")), QByteArray("the old file\n"));
    EXPECT_EQ(QDir(dir.path(QString())).entryList(QDir::Hidden | QDir::Files).size(), 2); // no temporary left
}

TEST_F(ToolOutputTest, AReaderThatLeavesEarlyIsSaidToHaveClosedTheOutput)
{
    const QString book = bigBook();
    // Standard output a pipe, its reader gone after 100 bytes, as `| head -c 100` leaves it.
    {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        const int writeEnd = ends[1];
        QProcess child;
        child.setChildProcessModifier([writeEnd] { dup2(writeEnd, STDOUT_FILENO); });
        std::thread reader([readEnd = ends[0]] { readSomeAndLeave(readEnd, 100); });
        child.start(QStringLiteral(ADDRESSBOOK_TOOL), {QStringLiteral("export"), book, QStringLiteral("-")});
        close(writeEnd);
        const bool ended = child.waitForFinished(60000);
        reader.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(child.readAllStandardError()),
                  QStringLiteral("addressbook-tool: standard output was closed before everything was written: the "
                                 "program reading it ended early.\n"));
    }
    // A FIFO whose reader leaves (the only reader: the tool must not inherit this end).
    ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    const int readEnd = open(QFile::encodeName(path("fifo")).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    std::thread reader([readEnd] { readSomeAndLeave(readEnd, 100); });
    const ToolRun run = tool({QStringLiteral("export"), book, path("fifo")});
    reader.join();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("addressbook-tool: The file \"%1\" could not be written: it was closed before "
                                      "everything was written: the program reading it ended early.\n")
                           .arg(path("fifo")));
}

TEST_F(ToolOutputTest, AFileSizeLimitReachedPartWayThroughStandardOutputSaysSo)
{
    // The first write takes what fits under the limit; the next one is refused with EFBIG.
    ToolRunOptions limited;
    limited.fileSizeLimit = 10000;
    limited.standardOutput = path("out.vcf");
    const ToolRun run = tool({QStringLiteral("export"), bigBook(), QStringLiteral("-")}, limited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("addressbook-tool: standard output could not be written: File too large.\n"));
    EXPECT_EQ(QFileInfo(path("out.vcf")).size(), 10000);
}

TEST_F(ToolOutputTest, ASignalThatEndsAnExportLeavesNoTemporaryBesideTheFile)
{
    const QString book = bigBook();
    dir.write(QStringLiteral("old.vcf"), "the old file\n");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const char *name : {"new.vcf", "old.vcf"}) {
            SCOPED_TRACE(::testing::Message() << "signal " << signal << " into " << name);
            QProcess child;
            ASSERT_NO_FATAL_FAILURE(startExportAndSeeItsTemporary(child, book, path(name)));
            ::kill(static_cast<pid_t>(child.processId()), signal);
            ASSERT_TRUE(child.waitForFinished(30000));
            // Ended by the signal, as a shell would see it, and not by finishing the export.
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(hiddenBeginning(dir.path(QString()), QStringLiteral(".%1.").arg(QLatin1String(name))),
                      QStringList());
        }
        EXPECT_FALSE(QFile::exists(path("new.vcf")));
        EXPECT_EQ(TempDir::read(path("old.vcf")), QByteArray("the old file\n"));
    }
}

TEST_F(ToolOutputTest, WhatAKilledExportLeftIsRemovedByTheNextWriteToThatFile)
{
    const QString book = bigBook();
    {
        QProcess killed;
        ASSERT_NO_FATAL_FAILURE(startExportAndSeeItsTemporary(killed, book, path("out.vcf")));
        killed.kill();
        ASSERT_TRUE(killed.waitForFinished(30000));
    }
    const QStringList left = hiddenBeginning(dir.path(QString()), QStringLiteral(".out.vcf."));
    ASSERT_EQ(left.size(), 1);

    // Beside it, what is not a stale temporary of that target: names of another pattern or of
    // another file, one a live writer holds, one of another user's, and a link.
    const QStringList kept = {QStringLiteral(".out.vcf.NOT36"),  QStringLiteral(".out.vcf.abc.x"),
                              QStringLiteral(".out.vcf."),       QStringLiteral(".other.vcf.abc123"),
                              QStringLiteral("out.vcf.abc123"),  QStringLiteral(".out.vcf.held1"),
                              QStringLiteral(".out.vcf.theirs"), QStringLiteral(".out.vcf.link1")};
    for (const QString &name : kept)
        dir.write(name, "not ours to remove\n");
    QFile::remove(dir.path(QStringLiteral(".out.vcf.link1")));
    ASSERT_TRUE(QFile::link(path("big.mdb"), path(".out.vcf.link1")));
    const int held = open(QFile::encodeName(path(".out.vcf.held1")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(chown(QFile::encodeName(path(".out.vcf.theirs")).constData(), 65534, 65534), 0);
    }

    const ToolRun run = tool({QStringLiteral("export"), book, path("out.vcf")});
    close(held);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.path(left.front()))) << left.front().toStdString();
    for (const QString &name : kept) {
        // Without root the file of "another user" is this user's own, and stale.
        if (name != u".out.vcf.theirs" || asRoot) {
            EXPECT_TRUE(QFileInfo(dir.path(name)).isSymLink() || QFileInfo::exists(dir.path(name)))
                << name.toStdString();
        }
    }
    EXPECT_TRUE(TempDir::read(path("out.vcf")).startsWith("BEGIN:VCARD"));
}

TEST_F(ToolOutputTest, ASignalWhileAnImportMakesItsNewBookLeavesNoTemporary)
{
    // The new book's temporary stands for a few milliseconds only: each try watches for it and
    // signals the import the moment it is seen; a try that misses it (the import got past it
    // first) tells nothing and is not counted.
    const QString contacts = dir.write(QStringLiteral("one.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Lee\r\n"
                                                                  "N:Lee;Ann;;;\r\nEND:VCARD\r\n");
    const QString book = path("new.mdb");
    int caught = 0;
    for (int attempt = 0; attempt < 100 && caught < 5; ++attempt) {
        QFile::remove(book);
        QProcess child;
        child.start(QStringLiteral(ADDRESSBOOK_TOOL), {QStringLiteral("import"), book, contacts});
        ASSERT_TRUE(child.waitForStarted());
        bool seen = false;
        while (!seen && child.state() == QProcess::Running && !QFile::exists(book)) {
            seen = !hiddenBeginning(dir.path(QString()), QStringLiteral(".new.mdb.")).isEmpty();
            if (seen)
                ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
        }
        ASSERT_TRUE(child.waitForFinished(30000));
        if (!seen || child.exitStatus() != QProcess::CrashExit)
            continue;
        ++caught;
        SCOPED_TRACE(::testing::Message() << "try " << attempt);
        EXPECT_EQ(hiddenBeginning(dir.path(QString()), QStringLiteral(".new.mdb.")), QStringList());
    }
    std::printf("the new book's temporary was caught by the signal in %d tries\n", caught);
    if (caught == 0)
        GTEST_SKIP() << "no try caught the new book's temporary on this machine";
}

} // namespace
