// What the built addressbook-tool writes to: a file is replaced whole or left as it was, the
// book being read is never written over, a FIFO or a device is written as a stream and stays
// what it is, and every failure says which file and the system's reason.
#include "tests/support/book_fixture.h"
#include "tests/support/jet_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/tool_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <poll.h>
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

class ToolOutputTest : public ::testing::Test {
protected:
    QString path(const char *name) const { return dir.path(QLatin1String(name)); }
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

} // namespace
