// "Database.ini" on disk: a missing file is the first run, anything else that cannot be used in
// full is one message naming the file and the line, and writing replaces the file whole.
#include "settings/settings_file.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Runs readSettingsFile and writeSettingsFile on real files in a temporary folder, one fresh
// folder per test. Reading gives back the values it could use together with an optional problem,
// and writing gives back only an optional problem, so the tests check both what is reported and
// what is left in the values or on disk. A missing file is the one case where no values come
// without a problem.
TEST(SettingsFileTest, AMissingFileIsTheFirstRunAndSaysNothing)
{
    TempDir dir;
    const SettingsRead read = readSettingsFile(dir.path(QStringLiteral("Database.ini")));
    EXPECT_FALSE(read.problem.has_value());
    EXPECT_FALSE(read.values.name || read.values.italic || read.values.size);
}

TEST(SettingsFileTest, WritingReplacesTheWholeFileAndReadsBack)
{
    TempDir dir;
    // 500 bytes against the 22 that replace them: anything left of the old content would show in
    // the comparison below.
    const QString path = dir.write(QStringLiteral("Database.ini"), QByteArray(500, 'x'));
    // Owner read and write plus group read, a mode that a newly made file is unlikely to get by
    // itself, so a match means it was carried over.
    const QFile::Permissions kept = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, kept));
    EXPECT_EQ(writeSettingsFile({"Arial", false, 12.0f}, path), std::nullopt);
    EXPECT_EQ(TempDir::read(path), "\"Arial\"\r\n#FALSE#\r\n12\r\n");
    // On Unix, Qt also reports what the current user may do in the User flags; they were not part
    // of `kept`, so they are masked out.
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), kept);
    const SettingsRead read = readSettingsFile(path);
    EXPECT_FALSE(read.problem.has_value());
    EXPECT_EQ(read.values.name, "Arial");
    EXPECT_EQ(read.values.italic, false);
    EXPECT_EQ(read.values.size, 12.0f);
    // No temporary file is left beside it, hidden or not.
    EXPECT_EQ(QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden), QStringList({"Database.ini"}));
}

TEST(SettingsFileTest, ProblemsNameTheFileAndTheLineAndSayWhatIsKept)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("Database.ini"), "\"DejaVu Serif\"\r\n#TRUE#\r\n0\r\n");
    const SettingsRead read = readSettingsFile(path);
    ASSERT_TRUE(read.problem.has_value());
    EXPECT_EQ(*read.problem, QStringLiteral("The settings file \"%1\" was not used in full: line 3 holds the size 0, "
                                            "but a font size must be from 1 to 500 points. The print font takes its "
                                            "name and italic setting from the file and keeps its default size.")
                                 .arg(QDir::toNativeSeparators(path)));
    EXPECT_EQ(read.values.name, "DejaVu Serif");
    EXPECT_EQ(read.values.italic, true);
    EXPECT_FALSE(read.values.size.has_value());

    // Overwrites the file that `path` names. Its one line is well formed, yet the message says
    // that all settings keep their defaults: a file that ends early gives no name either.
    dir.write(QStringLiteral("Database.ini"), "\"Arial\"\r\n");
    EXPECT_TRUE(readSettingsFile(path).problem->contains("ends after line 1"));
    EXPECT_TRUE(readSettingsFile(path).problem->endsWith("The print font keeps its default settings."));
}

TEST(SettingsFileTest, AFolderOrAHugeLineIsReportedNotReadForever)
{
    TempDir dir;
    const QString folder = dir.path(QStringLiteral("Database.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const SettingsRead asFolder = readSettingsFile(folder);
    ASSERT_TRUE(asFolder.problem.has_value());
    EXPECT_TRUE(asFolder.problem->contains("it is not a file"));

    const QString huge = dir.write(QStringLiteral("huge.ini"), '"' + QByteArray(8 << 20, 'A'));
    const SettingsRead tooLong = readSettingsFile(huge);
    ASSERT_TRUE(tooLong.problem.has_value());
    EXPECT_TRUE(tooLong.problem->contains("line 1 is too long"));

    // A long file with three good lines first is fine: nothing after them is read.
    const QString tail = dir.write(QStringLiteral("tail.ini"), "\"A\"\r\n#TRUE#\r\n9\r\n" + QByteArray(1 << 20, '\n'));
    EXPECT_FALSE(readSettingsFile(tail).problem.has_value());
}

TEST(SettingsFileTest, AFileThatCannotBeWrittenIsReportedAndTheOldOneStays)
{
    TempDir dir;
    // The folder "gone" is never made, so no file can be created at this path.
    const QString missingFolder = dir.path(QStringLiteral("gone/Database.ini"));
    const std::optional<QString> problem = writeSettingsFile({"Arial", false, 12.0f}, missingFolder);
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->startsWith(
        QStringLiteral("The settings file \"%1\" could not be written: ").arg(QDir::toNativeSeparators(missingFolder))))
        << problem->toStdString();

    // A name that would break its line is not written at all, so the last good file stays.
    const QString path = dir.write(QStringLiteral("Database.ini"), "\"Arial\"\r\n#FALSE#\r\n12\r\n");
    EXPECT_TRUE(writeSettingsFile({"Two\nLines", false, 12.0f}, path).has_value());
    EXPECT_EQ(TempDir::read(path), "\"Arial\"\r\n#FALSE#\r\n12\r\n");
}

} // namespace
