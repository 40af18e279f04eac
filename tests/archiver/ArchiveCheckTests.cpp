// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiverTestSupport.h"
#include "archiver/ArchiveCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrane::archiver::test {
namespace {

const fs::path kArchives = fs::path(VESTRANE_SOURCE_DIR) / "tests/data/archives";

TEST(ArchiveCheckTest, CrcIsTheOneZipAndRarRecord) {
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926U);
    EXPECT_EQ(Crc32(Crc32(0, "1234", 4), "56789", 5), 0xCBF43926U);  // continued in pieces
    EXPECT_EQ(Crc32(0, "", 0), 0U);
}

TEST(ArchiveCheckTest, ReadsBackEveryFileAndCatchesDamage) {
    TempFolder folder;
    std::string noise;
    for (unsigned i = 0; i < 200000; ++i) noise.push_back(static_cast<char>((i * 7919U + (i >> 3) * 104729U) & 0xFFU));
    WriteFile(folder.Path("in/sys/bin/a.exe"), noise);
    WriteFile(folder.Path("in/b.txt"), "bee");
    ASSERT_EQ(RunArchiver({"a", "-o+", "-ep1", "-r", "-dw", "good.zip", "in/*"}, folder.Root()).exitCode, 0);

    const CheckResult good = CheckArchive(folder.Path("good.zip"));
    ASSERT_TRUE(good.Succeeded());
    ASSERT_EQ(good.files.size(), 2U);
    for (const CheckedEntry& entry : good.files) {
        const std::string bytes = entry.name == "b.txt" ? std::string("bee") : noise;
        EXPECT_EQ(entry.size, static_cast<std::int64_t>(bytes.size())) << entry.name;
        EXPECT_EQ(entry.crc, Crc32(0, bytes.data(), bytes.size())) << entry.name;
    }
    const ToolRun tested = RunArchiver({"t", "good.zip"}, folder.Root());
    EXPECT_EQ(tested.exitCode, 0) << tested.errors;

    // One byte inside the large entry's data.
    std::string damaged = ReadFile(folder.Path("good.zip"));
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5A);
    WriteFile(folder.Path("bad.zip"), damaged);
    const CheckResult bad = CheckArchive(folder.Path("bad.zip"));
    EXPECT_FALSE(bad.Succeeded());
    ASSERT_FALSE(bad.messages.empty());
    EXPECT_NE(bad.messages.front().find("sys/bin/a.exe"), std::string::npos) << bad.messages.front();
    const ToolRun badRun = RunArchiver({"t", "bad.zip"}, folder.Root());
    EXPECT_EQ(badRun.exitCode, 2);
    EXPECT_NE(badRun.errors.find("sys/bin/a.exe"), std::string::npos) << badRun.errors;
}

TEST(ArchiveCheckTest, RarArchivesAndArchivesThatAreNone) {
    struct Case {
        const char* file;
        bool good;
    };
    for (const Case& c : {Case{"rar5-stored-ok.rar", true}, Case{"rar4-unicode-names.rar", true},
                          Case{"rar5-unicode-names-links.rar", true}, Case{"rar5-signature-then-junk.rar", false}}) {
        const CheckResult result = CheckArchive(kArchives / c.file);
        EXPECT_EQ(result.Succeeded(), c.good) << c.file;
        EXPECT_EQ(!result.files.empty(), c.good) << c.file;
    }
    // A stored entry whose bytes do not match the checksum its header records.
    const CheckResult badCrc = CheckArchive(kArchives / "rar5-stored-badcrc.rar");
    EXPECT_FALSE(badCrc.Succeeded());
    ASSERT_EQ(badCrc.messages.size(), 1U);
    EXPECT_NE(badCrc.messages.front().find("SYS/bin/two.exe"), std::string::npos) << badCrc.messages.front();
    ASSERT_EQ(badCrc.files.size(), 1U);
    EXPECT_EQ(badCrc.files.front().name, "SYS/bin/good.exe");

    TempFolder folder;
    WriteFile(folder.Path("empty.zip"), "");
    EXPECT_FALSE(CheckArchive(folder.Path("empty.zip")).Succeeded());
    EXPECT_EQ(RunArchiver({"t", "missing.zip"}, folder.Root()).exitCode, 2);
}

}  // namespace
}  // namespace vestrane::archiver::test
