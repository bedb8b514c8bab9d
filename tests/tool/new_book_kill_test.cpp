// An import into a missing name, killed without warning at random moments while it makes the new
// book and fills it: the name then holds no file, or a whole book with none or all of the entries.
#include "tests/support/book_fixture.h"
#include "tests/support/child_processor_limit.h"
#include "tests/support/temp_dir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr int kEntries = 20000;
#ifdef ADDRESSBOOK_SANITIZED_TESTS
// Under the sanitizers a child takes about eight times as long to start and to import, so the
// 200 kills would take most of a test's time limit; the normal build makes all of them.
constexpr int kKills = 50;
#else
constexpr int kKills = 200;
#endif

QByteArray manyContacts()
{
    QByteArray csv = "FirstName,LastName,Address,City\n";
    for (int i = 0; i < kEntries; ++i)
        csv += "Someone " + QByteArray::number(i) + ",Else,1 Long Road,Town\n";
    return csv;
}

void startImport(QProcess &child, const QString &book, const QString &contacts)
{
    limitProcessorTime(child, 10);
    child.start(QStringLiteral(ADDRESSBOOK_TOOL), {QStringLiteral("import"), book, contacts});
}

TEST(NewBookKill, AKilledImportLeavesNoBookOrAWholeOne)
{
    TempDir dir;
    const QString contacts = dir.write(QStringLiteral("many.csv"), manyContacts());
    const QString book = dir.path(QStringLiteral("new.mdb"));

    // How long a whole import takes here, so that the kills land all over it.
    QElapsedTimer timer;
    timer.start();
    {
        QProcess whole;
        startImport(whole, book, contacts);
        ASSERT_TRUE(whole.waitForFinished(60000));
        ASSERT_EQ(whole.exitCode(), 0) << whole.readAllStandardError().toStdString();
    }
    const qint64 wholeMs = std::max<qint64>(timer.elapsed(), 1);
    ASSERT_EQ(readBook(book).size(), std::size_t{kEntries});
    ASSERT_TRUE(QFile::remove(book));

    QRandomGenerator random(20261224);
    int noFile = 0;
    int emptyBook = 0;
    int fullBook = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const auto wait = std::chrono::microseconds(random.bounded(static_cast<int>(wholeMs * 1000 * 5 / 4)));
        QProcess child;
        startImport(child, book, contacts);
        ASSERT_TRUE(child.waitForStarted());
        std::this_thread::sleep_for(wait);
        child.kill();
        child.waitForFinished();
        SCOPED_TRACE(::testing::Message() << "kill " << kill << " after " << wait.count() << " us");
        if (!QFile::exists(book)) {
            ++noFile;
            continue;
        }
        ASSERT_GT(QFile(book).size(), 0);
        std::size_t entries = 0;
        ASSERT_NO_THROW(entries = readBook(book).size());
        ASSERT_TRUE(entries == 0 || entries == std::size_t{kEntries}) << entries;
        ++(entries == 0 ? emptyBook : fullBook);
        ASSERT_TRUE(QFile::remove(book));
        QFile::remove(book + QStringLiteral("-journal"));
    }
    std::printf("%d kills: %d left no file, %d an empty book, %d the whole import\n", kKills, noFile, emptyBook,
                fullBook);
}

} // namespace
