// Writing "Database.ini" when the disk, the folder or the name itself stands in the way: a full
// disk keeps the old file, a folder that takes no new file gets the file written in place, and a
// name that is no regular file is never written through or over. Each way says that the print
// font was not saved.
#include "settings/settings_file.h"
#include "tests/support/as_nobody.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray kOld = "\"Arial\"\r\n#FALSE#\r\n12\r\n";
const PrintFont kNew{QStringLiteral("DejaVu Serif"), true, 10.5f};
const QByteArray kNewBytes = "\"DejaVu Serif\"\r\n#TRUE#\r\n10.5\r\n";

// Every name in the folder, hidden ones included.
QStringList folderOf(const TempDir &dir)
{
    return QDir(dir.path(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The message of writeSettingsFile(kNew, path) in a child process whose files may grow to
// `limit` bytes at most, as on a disk with that much room; "" when it wrote the file.
std::string writeWithRoomFor(rlim_t limit, const QString &path)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "<no pipe>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of ending the process
        const rlimit room{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &room);
        const std::optional<QString> problem = writeSettingsFile(kNew, path);
        const QByteArray text = problem ? problem->toUtf8() : QByteArray();
        [[maybe_unused]] const ssize_t written = ::write(channel[1], text.constData(), text.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "<the child did not end normally>";
    return message;
}

// The message of a write, "" when it wrote the file.
std::string messageOf(const std::optional<QString> &problem)
{
    return problem ? problem->toStdString() : std::string();
}

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

void expectNotSaved(const std::string &message, const QString &path)
{
    const std::string start = QStringLiteral("The settings file \"%1\" could not be written: ")
                                  .arg(QDir::toNativeSeparators(path))
                                  .toStdString();
    EXPECT_EQ(message.substr(0, start.size()), start) << message;
    EXPECT_NE(message.find("The print font was not saved."), std::string::npos) << message;
}

TEST(SettingsFileWriteTest, AFullDiskKeepsTheOldFileWholeAndSaysTheFontWasNotSaved)
{
    const struct {
        const char *name;
        bool oldFile;
    } cases[] = {{"an old file", true}, {"no file yet", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.path(QStringLiteral("Database.ini"));
        if (c.oldFile)
            dir.write(QStringLiteral("Database.ini"), kOld);

        // Room for ten bytes: the new file cannot be written whole.
        const std::string message = writeWithRoomFor(10, path);
        expectNotSaved(message, path);
        EXPECT_NE(message.find("File too large"), std::string::npos) << message;
        if (c.oldFile) {
            EXPECT_EQ(TempDir::read(path), kOld);
            EXPECT_EQ(folderOf(dir), QStringList({"Database.ini"}));
        } else {
            EXPECT_EQ(folderOf(dir), QStringList());
        }

        // With room enough the same write goes through.
        EXPECT_EQ(writeWithRoomFor(1 << 20, path), "");
        EXPECT_EQ(TempDir::read(path), kNewBytes);
        EXPECT_EQ(folderOf(dir), QStringList({"Database.ini"}));
    }
}

TEST(SettingsFileWriteTest, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace)
{
    if (rerunAsNobodyWhenRoot())
        return;
    TempDir dir;
    const QString folder = dir.path(QString());
    const QString path = dir.write(QStringLiteral("Database.ini"), kOld);
    const auto lockFolder = [&folder](bool locked) {
        QFile::setPermissions(folder,
                              QFile::ReadOwner | QFile::ExeOwner | (locked ? QFile::Permissions() : QFile::WriteOwner));
    };
    lockFolder(true);

    // A full disk first: the file stays as it was.
    const std::string full = writeWithRoomFor(10, path);
    expectNotSaved(full, path);
    EXPECT_NE(full.find("the old file was kept"), std::string::npos) << full;
    EXPECT_EQ(TempDir::read(path), kOld);

    // With room, the new settings are in the same file, and nothing else is in the folder.
    const ino_t inode = inodeOf(path);
    EXPECT_EQ(messageOf(writeSettingsFile(kNew, path)), "");
    EXPECT_EQ(TempDir::read(path), kNewBytes);
    EXPECT_EQ(inodeOf(path), inode);
    EXPECT_EQ(folderOf(dir), QStringList({"Database.ini"}));
    // A shorter file after a longer one is cut to its own length.
    EXPECT_EQ(messageOf(writeSettingsFile({QStringLiteral("Arial"), false, 12.0f}, path)), "");
    EXPECT_EQ(TempDir::read(path), kOld);

    // No file there: nothing can be made, and the message says why.
    lockFolder(false);
    ASSERT_TRUE(QFile::remove(path));
    lockFolder(true);
    const std::optional<QString> none = writeSettingsFile(kNew, path);
    lockFolder(false);
    ASSERT_TRUE(none.has_value());
    expectNotSaved(none->toStdString(), path);
    EXPECT_TRUE(none->contains(QStringLiteral("Permission denied"))) << none->toStdString();
    EXPECT_EQ(folderOf(dir), QStringList());
}

TEST(SettingsFileWriteTest, ANameThatIsNoRegularFileIsLeftAsItIsAndNothingIsWrittenThroughIt)
{
    const bool root = ::geteuid() == 0;
    const struct {
        const char *name;
        const char *kind;
        // Makes the name in `dir` and returns the path to write.
        std::function<QString(TempDir &)> make;
        // Whether the name is still what `make` left, with nothing written through it.
        std::function<bool(TempDir &, const QString &)> unchanged;
    } cases[] = {
        {"a symbolic link to another file", "a symbolic link",
         [](TempDir &dir) {
             dir.write(QStringLiteral("elsewhere.ini"), kOld);
             QFile::link(QStringLiteral("elsewhere.ini"), dir.path(QStringLiteral("Database.ini")));
             return dir.path(QStringLiteral("Database.ini"));
         },
         [](TempDir &dir, const QString &path) {
             return QFileInfo(path).isSymLink() && QFile::symLinkTarget(path) == dir.path("elsewhere.ini")
                    && TempDir::read(dir.path(QStringLiteral("elsewhere.ini"))) == kOld;
         }},
        {"a symbolic link to no file", "a symbolic link",
         [](TempDir &dir) {
             QFile::link(QStringLiteral("missing.ini"), dir.path(QStringLiteral("Database.ini")));
             return dir.path(QStringLiteral("Database.ini"));
         },
         [](TempDir &dir, const QString &path) {
             return QFileInfo(path).isSymLink() && !QFileInfo::exists(dir.path(QStringLiteral("missing.ini")));
         }},
        {"a FIFO", "a FIFO (a named pipe)",
         [](TempDir &dir) {
             QString path = dir.path(QStringLiteral("Database.ini"));
             ::mkfifo(QFile::encodeName(path).constData(), 0644);
             return path;
         },
         [](TempDir &, const QString &path) {
             struct stat st {};
             return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
         }},
        // Only root can make a device node; anyone else writes to one that is there.
        {"a device", "a device",
         [root](TempDir &dir) {
             if (!root)
                 return QStringLiteral("/dev/null");
             QString path = dir.path(QStringLiteral("Database.ini"));
             ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3));
             return path;
         },
         [](TempDir &, const QString &path) {
             struct stat st {};
             return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
         }},
        {"a folder", "a folder",
         [](TempDir &dir) {
             QDir().mkpath(dir.path(QStringLiteral("Database.ini/inside")));
             return dir.path(QStringLiteral("Database.ini"));
         },
         [](TempDir &, const QString &path) {
             return QFileInfo(path).isDir()
                    && QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                           == QStringList({"inside"});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = c.make(dir);
        ASSERT_TRUE(c.unchanged(dir, path));
        const QStringList before = folderOf(dir);
        // A reader on the FIFO, so that a write into it would not wait; it must find nothing.
        const bool fifo = c.name == std::string("a FIFO");
        const int reader = fifo ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;

        const std::optional<QString> problem = writeSettingsFile(kNew, path);
        ASSERT_TRUE(problem.has_value());
        expectNotSaved(problem->toStdString(), path);
        EXPECT_TRUE(problem->contains(QStringLiteral("it is %1, which was left as it is").arg(c.kind)))
            << problem->toStdString();
        EXPECT_TRUE(c.unchanged(dir, path));
        EXPECT_EQ(folderOf(dir), before);
        if (fifo) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0);
            ::close(reader);
        }
    }
}

} // namespace
