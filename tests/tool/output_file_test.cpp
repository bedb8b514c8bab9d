// The export's writer called directly, as any other caller would: whatever name it is given for
// the book being read (the same path, another spelling of it, a link to it), it writes nothing
// and leaves the book as it was, before anything is made.
#include "base/failure.h"
#include "tests/support/temp_dir.h"
#include "tool/output_file.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(OutputFile, TheBooksOwnFileIsRefusedWhenTheWriterIsCalledWithIt)
{
    TempDir dir;
    const QString book = dir.write(QStringLiteral("b.mdb"), "the book's own bytes\n");
    ASSERT_TRUE(QFile::link(book, dir.path(QStringLiteral("link.mdb"))));
    const std::optional<FileIdentity> identity = identityOf(book);
    ASSERT_TRUE(identity);
    const struct {
        const char *what;
        QString path;
    } cases[] = {
        {"the same path", book},
        {"another spelling of it", dir.path(QStringLiteral("./b.mdb"))},
        {"a link to it", dir.path(QStringLiteral("link.mdb"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bool made = false;
        QString refusal;
        try {
            writeOutputFile(c.path, identity, [&made](const ByteWriter &write) {
                made = true;
                write("BEGIN:VCARD\r\n");
            });
        } catch (const Failure &failure) {
            refusal = failure.message();
        }
        EXPECT_TRUE(refusal.contains(QStringLiteral("is the address book being read: nothing was written")))
            << refusal.toStdString();
        EXPECT_FALSE(made);
        EXPECT_EQ(TempDir::read(book), QByteArray("the book's own bytes\n"));
        // Nothing was begun beside it either.
        EXPECT_EQ(QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
    }
}

} // namespace
