// The path rules under the chooser's lists: which volume holds a folder, and how a folder and
// a file name are joined.
#include "app/folder_listing.h"
#include "app/volumes.h"

#include <gtest/gtest.h>

namespace {

TEST(VolumesTest, TheRootComesFirstAndAFolderBelongsToItsLongestMountPath)
{
    const Volumes volumes(
        [] { return QStringList{"/media/usb/", "/home", "/", "/media/usb", "/boot", "/home/ada/share"}; });
    EXPECT_EQ(volumes.paths(), QStringList({"/", "/boot", "/home", "/home/ada/share", "/media/usb"}));

    const struct {
        const char *path;
        const char *volume;
    } cases[] = {
        {"/", "/"},
        {"/etc/ssh", "/"},
        {"/home", "/home"},
        {"/home/ada/letters", "/home"},
        {"/home/ada/share/x", "/home/ada/share"},
        {"/homework", "/"}, // a longer name, not a folder below
        {"/media/usb/", "/media/usb"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(volumes.volumeOf(QString::fromUtf8(c.path)), c.volume) << c.path;
}

TEST(FolderListingTest, AFileNameJoinsItsFolderWithOneSeparator)
{
    EXPECT_EQ(joinPath("/", "Addresses.mdb"), "/Addresses.mdb");
    EXPECT_EQ(joinPath("/home/ada", "Addresses.mdb"), "/home/ada/Addresses.mdb");
    EXPECT_EQ(joinPath("/home/ada", "a b\\c.mdb"), "/home/ada/a b\\c.mdb");
}

} // namespace
