// The durability and safety settings the record source's own connection runs with. A weaker
// setting (synchronous=NORMAL, say) passes every other test, since only a power cut tells it
// apart; this test reads each one back from the connection.
#include "records/sqlite/sqlite_recordset.h"
#include "tests/support/book_fixture.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>

void PrintTo(const ConnectionSettings &s, std::ostream *out)
{
    *out << "{synchronous " << s.synchronous << ", journal " << s.journalMode.toStdString() << ", defensive "
         << s.defensive << ", trusted schema " << s.trustedSchema << ", busy timeout " << s.busyTimeoutMs
         << " ms, triggers " << s.triggers << "}";
}

namespace {

ConnectionSettings expected()
{
    ConnectionSettings s;
    s.synchronous = 2; // FULL
    s.journalMode = QStringLiteral("delete");
    s.defensive = true;
    s.trustedSchema = false;
    s.busyTimeoutMs = 5000;
    s.triggers = false;
    return s;
}

TEST(ConnectionSettings, EveryWayOfOpeningRunsWithTheDurableSettings)
{
    TempDir dir;
    const QString existing = dir.path(QStringLiteral("existing.mdb"));
    makeBook(existing, {row("Ann")});
    const QString readOnly = dir.path(QStringLiteral("read-only.mdb"));
    makeBook(readOnly, {row("Ann")});
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const struct {
        const char *name;
        QString path;
    } cases[] = {
        {"a new book", dir.path(QStringLiteral("new.mdb"))},
        {"an existing book", existing},
        {"a read-only file", readOnly},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = SqliteRecordset::open(c.path);
        EXPECT_EQ(rs->connectionSettings(), expected());
    }
}

} // namespace
