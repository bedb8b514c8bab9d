// A book that takes no stores is refused by import and copy with what makes it read-only: the
// file's permissions, its triggers, being an Access file; and nothing is stored into it.
#include "tests/support/book_fixture.h"
#include "tests/support/jet_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/tool_process.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Each book is tried with both commands, and all three checks matter: the status, the reason given
// and the unchanged bytes.
TEST(ReadOnlyBook, ImportAndCopySayWhatMakesTheBookReadOnly)
{
    TempDir dir;
    const QString contacts = dir.write(QStringLiteral("one.csv"), "FirstName\nDee\n");
    const QString source = dir.path(QStringLiteral("source.mdb"));
    // The source holds an entry, so the copy has something it would store if the target were not
    // refused.
    makeBook(source, {row("Eve")});
    const QString locked = dir.path(QStringLiteral("locked.mdb"));
    // The target is left empty because a copy also refuses a book that holds entries, and that
    // refusal would hide the one tested here.
    makeBook(locked, {});
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0444), 0);
    const QString triggered = dir.path(QStringLiteral("triggered.mdb"));
    makeBook(triggered, {});
    // The trigger's body changes nothing: its presence alone must make the book read-only, and its
    // name, stamp, must appear in the message.
    sqlOn(triggered, "CREATE TRIGGER stamp AFTER INSERT ON Addresses BEGIN SELECT 1; END");
    const QString access = dir.path(QStringLiteral("access.mdb"));
    ASSERT_TRUE(QFile::copy(jetFixture("addresses-jet4.mdb"), access));

    const struct {
        const char *what;
        QString book;
        const char *why;
    } cases[] = {
        {"the file's permissions", locked, "is read-only, as its file's permissions (0444) do not let it be written."},
        {"its triggers", triggered, "is read-only, as it holds triggers (stamp): SQL of its own"},
        {"an Access file", access, "is read-only, as it is an Access file from the earlier program"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the import and compared only after the copy, so one comparison covers both
        // commands and catches a change to any byte, not just to the entries.
        const QByteArray before = TempDir::read(c.book);
        const ToolRun import = tool({QStringLiteral("import"), c.book, contacts});
        EXPECT_EQ(import.status, 1);
        EXPECT_TRUE(import.err.contains(QLatin1String(c.why))) << import.err.toStdString();
        EXPECT_TRUE(import.err.contains(QLatin1String("Nothing was stored."))) << import.err.toStdString();
        const ToolRun copy = tool({QStringLiteral("copy"), source, c.book});
        EXPECT_EQ(copy.status, 1);
        EXPECT_TRUE(copy.err.contains(QLatin1String(c.why))) << copy.err.toStdString();
        EXPECT_EQ(TempDir::read(c.book), before);
    }
}

} // namespace
