// A store that fails lets go of the file at once: another copy of the program, waiting for the
// write lock, stores without waiting out its busy timeout ("database is locked" after 5 s).
#include "base/failure.h"
#include "records/sqlite/sqlite_recordset.h"
#include "tests/support/book_fixture.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

const char *const kBookVariable = "ADDRESSBOOK_FULL_DISK_BOOK";

// Run only as the child of the test below: copy A, on a disk that is full for it.
TEST(FailedStore, DISABLED_CopyOnAFullDisk)
{
    const QString book = qEnvironmentVariable(kBookVariable);
    ASSERT_FALSE(book.isEmpty());
    auto rs = SqliteRecordset::open(book);
    // No file of this process may grow: the book and its journal meet a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t size = static_cast<rlim_t>(QFileInfo(book).size());
    const rlimit limit{size, size};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    rs->addNew();
    rs->setPendingText(3, QString(qsizetype{64} * 1024, u'x'));
    try {
        rs->storePending();
        std::printf("STORED\n");
    } catch (const Failure &failure) {
        std::printf("REFUSED %s\n", qPrintable(failure.message()));
    }
    std::fflush(stdout);
    // Copy A stays open, as a copy of the program would, until the test is done.
    while (std::getchar() != EOF) {
    }
}

void storeAsCopyB(const QString &book)
{
    auto b = SqliteRecordset::open(book);
    b->addNew();
    b->setPendingText(0, QStringLiteral("From B"));
    ASSERT_NO_THROW(b->storePending());
}

TEST(FailedStore, AfterCopyAsStoreFailsOnAFullDiskCopyBStores)
{
    TempDir dir;
    const QString book = dir.path(QStringLiteral("Addresses.mdb"));
    makeBook(book, {row("Ann"), row("Bob")});

    QProcess copyA;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kBookVariable), book);
    copyA.setProcessEnvironment(env);
    copyA.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FailedStore.DISABLED_*"),
                                                          QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(copyA.waitForStarted());
    // Google Test's own lines come first; copy A's answer is the line after them.
    QByteArray said;
    while (!said.contains("REFUSED ") && !said.contains("STORED") && copyA.waitForReadyRead(30000))
        said += copyA.readAllStandardOutput();
    if (!said.contains("REFUSED "))
        copyA.kill();
    ASSERT_TRUE(said.contains("REFUSED ")) << said.toStdString() << copyA.readAllStandardError().toStdString();

    ASSERT_NO_FATAL_FAILURE(storeAsCopyB(book));
    copyA.closeWriteChannel();
    EXPECT_TRUE(copyA.waitForFinished(30000));
    const auto rows = readBook(book);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][0], QStringLiteral("From B"));
}

TEST(FailedStore, AfterCopyAsStoreIsRefusedCopyBStores)
{
    TempDir dir;
    const QString book = dir.path(QStringLiteral("Addresses.mdb"));
    makeBook(book, {row("Ann"), row("Bob")});
    auto a = SqliteRecordset::open(book);
    a->edit();
    a->setPendingText(1, QStringLiteral("Typed by A"));
    // Another copy changed the same field: A's store is refused inside its transaction.
    sqlOn(book, "UPDATE Addresses SET LastName = 'Changed' WHERE FirstName = 'Ann'");
    EXPECT_THROW(a->storePending(), Failure);
    ASSERT_NO_FATAL_FAILURE(storeAsCopyB(book));
}

} // namespace
