// A file written beside its target and renamed into place: what goes wrong at the last moments
// of the commit keeps the old file. The moments are reached through the writer's probe, which
// makes the real system call fail there (the descriptor is closed under the writer's feet).
#include "base/file_replacement.h"
#include "base/save_file.h"
#include "tests/support/temp_dir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QStringList filesIn(const TempDir &dir)
{
    return QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

class SaveFileMoments : public ::testing::Test {
protected:
    void TearDown() override { SaveFile::setProbe({}); }
    TempDir dir;
};

TEST_F(SaveFileMoments, ACloseThatFailsKeepsTheOldFileAndSaysWritingFailed)
{
    const QString path = dir.write(QStringLiteral("Database.ini"), "old\n");
    SaveFile::setProbe([](SaveFile::Moment moment, int fd) {
        if (moment == SaveFile::Moment::Closing)
            ::close(fd); // the writer's own close now fails (EBADF), as a lost write on a share does
    });
    const std::optional<QString> problem = replaceRegularFile(path, "new\n");
    ASSERT_TRUE(problem.has_value()) << "the new file took the name";
    EXPECT_TRUE(problem->startsWith(QLatin1String("writing failed"))) << problem->toStdString();
    EXPECT_TRUE(problem->endsWith(QLatin1String("so the old file was kept"))) << problem->toStdString();
    EXPECT_EQ(TempDir::read(path), "old\n");
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("Database.ini")});
}

TEST_F(SaveFileMoments, AFileWithoutACommitLeavesNothingBeside)
{
    const QString path = dir.write(QStringLiteral("out.vcf"), "old");
    {
        SaveFile file(path);
        ASSERT_EQ(file.open(), 0);
        ASSERT_EQ(::write(file.handle(), "new", 3), 3);
    }
    EXPECT_EQ(TempDir::read(path), "old");
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("out.vcf")});
}

} // namespace
