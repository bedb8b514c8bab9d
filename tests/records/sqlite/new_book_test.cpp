// A new book is made whole under another name and renamed into place: the name then holds a
// whole book or nothing, nothing is left beside it, and an empty (0-byte) file counts as none.
#include "base/failure.h"
#include "base/save_file.h"
#include "records/sqlite/new_book.h"
#include "records/sqlite/sqlite_recordset.h"
#include "tests/support/as_nobody.h"
#include "tests/support/book_fixture.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QStringList filesIn(const TempDir &dir)
{
    return QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

mode_t permissionsOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

TEST(NewBook, AMissingNameOrAnEmptyFileBecomesAWholeEmptyBookWithNothingLeftBeside)
{
    TempDir dir;
    const QString missing = dir.path(QStringLiteral("new.mdb"));
    const QString empty = dir.write(QStringLiteral("empty.mdb"), {});
    ASSERT_EQ(::chmod(QFile::encodeName(empty).constData(), 0600), 0);
    for (const QString &book : {missing, empty}) {
        SCOPED_TRACE(book.toStdString());
        auto rs = SqliteRecordset::open(book);
        EXPECT_TRUE(rs->isEmpty());
        EXPECT_FALSE(rs->isReadOnly());
        rs->addNew();
        rs->setPendingText(0, QStringLiteral("Ann"));
        rs->storePending();
        rs->close();
        EXPECT_EQ(readBook(book), std::vector<Row>{row("Ann")});
    }
    EXPECT_EQ(permissionsOf(empty), 0600u); // the empty file's permissions carry over
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("empty.mdb"), QStringLiteral("new.mdb")}));
}

TEST(NewBook, AFolderThatTakesNoNewFileSaysSoAndLeavesNothing)
{
    if (rerunAsNobodyWhenRoot())
        return;
    TempDir dir;
    const QString folder = dir.path(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString empty = folder + QStringLiteral("/empty.mdb");
    QFile(empty).open(QIODevice::WriteOnly);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    for (const QString &book : {folder + QStringLiteral("/new.mdb"), empty}) {
        SCOPED_TRACE(book.toStdString());
        try {
            SqliteRecordset::open(book);
            ADD_FAILURE() << "opened";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().startsWith(QStringLiteral("The new address book \"%1\" could not be "
                                                                    "created: no new file could be made in its folder")
                                                         .arg(book)))
                << failure.message().toStdString();
            EXPECT_TRUE(failure.message().contains(QStringLiteral("Permission denied")))
                << failure.message().toStdString();
        }
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("empty.mdb")});
    EXPECT_EQ(QFile(empty).size(), 0);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST(NewBook, AFileThatIsNotEmptyIsNeverTakenForANewBook)
{
    TempDir dir;
    const QString book = dir.write(QStringLiteral("notes.mdb"), "x");
    EXPECT_THROW(SqliteRecordset::open(book), Failure);
    EXPECT_EQ(TempDir::read(book), QByteArray("x"));
}

// Another program writes into the empty file after it was looked at and before the new book
// takes its name: that file is someone's now, and stays as they wrote it.
TEST(NewBook, AnEmptyFileThatGainsBytesBeforeTheRenameIsNotReplaced)
{
    TempDir dir;
    const QString empty = dir.write(QStringLiteral("Addresses.mdb"), {});
    SaveFile::setProbe([&empty](SaveFile::Moment moment, int) {
        QFile same(empty); // the same file, written in place
        if (moment == SaveFile::Moment::Renaming && same.open(QIODevice::Append))
            same.write("someone's bytes");
    });
    const auto noProbe = qScopeGuard([] { SaveFile::setProbe({}); });
    EXPECT_NO_THROW(makeNewBook(empty));
    EXPECT_EQ(TempDir::read(empty), "someone's bytes");
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("Addresses.mdb")});
}

} // namespace
