// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MountTable.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::TempTree;

// Lines as the kernel writes them: a bind mount of a folder of the root
// file system (same device, its own line), names with the escaped blank,
// tab, line break and backslash, a name in UTF-8, and lines that hold no
// mount point.
constexpr char kMountInfo[] =
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "45 27 254:0 /srv/fw /home/u/fw rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "46 27 8:17 / /media/u/MY\\040CARD rw,nosuid,nodev - vfat /dev/sdb1 rw\n"
    "47 27 0:30 / /mnt/tab\\011line\\012back\\134slash rw - tmpfs tmpfs rw\n"
    "48 27 0:31 / /mnt/\xd0\xbf\xd1\x80\xd0\xbe\xd1\x88\xd0\xb8\xd0\xb2\xd0\xba\xd0\xb0 rw - tmpfs tmpfs rw\n"
    "49 27 0:32 / /mnt/not\\08escape rw - tmpfs tmpfs rw\n"
    "50 27 0:33 /\n"
    "\n";

TEST(MountTableTest, ParsesEveryMountPointWithItsEscapesDecoded) {
    EXPECT_EQ(ParseMountPoints(kMountInfo),
              (QStringList{QStringLiteral("/"), QStringLiteral("/home/u/fw"), QStringLiteral("/media/u/MY CARD"),
                           QStringLiteral("/mnt/tab\tline\nback\\slash"), QStringLiteral("/mnt/прошивка"),
                           QStringLiteral("/mnt/not\\08escape")}));
    EXPECT_EQ(ParseMountPoints(""), QStringList{});
    // Without a final line break.
    EXPECT_EQ(ParseMountPoints("27 1 254:0 / /last rw"), QStringList{QStringLiteral("/last")});
}

TEST(MountTableTest, ReadsATableAndTellsAMissingOneFromOneThatCannotBeRead) {
    TempTree tree;
    tree.Write(QStringLiteral("mountinfo"), kMountInfo);
    std::error_code error;
    EXPECT_EQ(ReadMountPoints(error, tree.Path(QStringLiteral("mountinfo"))).size(), 6);
    EXPECT_FALSE(error);
    EXPECT_EQ(ReadMountPoints(error, tree.Path(QStringLiteral("absent"))), QStringList{});
    EXPECT_FALSE(error) << "no table where there is no /proc";
    tree.MakeDir(QStringLiteral("folder"));
    EXPECT_EQ(ReadMountPoints(error, tree.Path(QStringLiteral("folder"))), QStringList{});
    EXPECT_EQ(error, std::errc::is_a_directory);
    // This process's own table holds the root at least.
    EXPECT_TRUE(ReadMountPoints(error).contains(QStringLiteral("/")));
    EXPECT_FALSE(error);
}

}  // namespace
}  // namespace vestrane
