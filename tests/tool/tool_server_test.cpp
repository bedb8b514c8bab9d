// The tool's commands with a book on the run's private PostgreSQL server: export gives what the
// same entries give from an SQLite file, and a copy out of the server keeps every value, Null
// and the empty text apart.
#include "tests/support/book_fixture.h"
#include "tests/support/pg_server.h"
#include "tests/support/temp_dir.h"
#include "tool/book_transfer.h"

#include <gtest/gtest.h>

namespace {

std::vector<Row> serverRows()
{
    return {row("Ann", "Lee", "1 Main St, Apt 2", "Springfield", "IL"), row("美咲", "<null>", "", "札幌市", "<null>"),
            row("<null>", "", "two\nlines", "\"q\"", ";")};
}

TEST(ToolServerTest, ExportFromAServerBookGivesWhatTheSameEntriesGiveFromAFile)
{
    TestDatabase database;
    database.makeBook(serverRows());
    TempDir dir;
    const QString file = dir.path(QStringLiteral("same.mdb"));
    makeBook(file, serverRows());
    for (const ContactFormat format : {ContactFormat::VCard, ContactFormat::Csv}) {
        SCOPED_TRACE(format == ContactFormat::VCard ? "vCard" : "CSV");
        EXPECT_EQ(exportBook(database.uri(), format), exportBook(file, format));
    }
}

TEST(ToolServerTest, ACopyOutOfAServerBookKeepsEveryValue)
{
    TestDatabase database;
    database.makeBook(serverRows());
    TempDir dir;
    const QString file = dir.path(QStringLiteral("copy.mdb"));
    EXPECT_EQ(copyBook(database.uri(), file), serverRows().size());
    EXPECT_EQ(readBook(file), serverRows());
}

} // namespace
