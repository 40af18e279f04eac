// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiverTestSupport.h"
#include "archiver/ArchiveCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace vestrane::archiver::test {
namespace {

// Fixture archives live in the source tree, found through VESTRANE_SOURCE_DIR, which the build
// defines, so the test works from any build folder.
const fs::path kArchives = fs::path(VESTRANE_SOURCE_DIR) / "tests/data/archives";

TEST(ArchiveCheckTest, CrcIsTheOneZipAndRarRecord) {
    // 0xCBF43926 is the standard CRC-32 check value for "123456789", the same polynomial ZIP and
    // RAR record.
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926U);
    // The first argument carries the running value, so feeding "1234" and then "56789" must give
    // the same result as the nine bytes in one call.
    EXPECT_EQ(Crc32(Crc32(0, "1234", 4), "56789", 5), 0xCBF43926U);  // continued in pieces
    // No bytes from a start of 0 leaves 0; this is the CRC an empty entry records.
    EXPECT_EQ(Crc32(0, "", 0), 0U);
}

TEST(ArchiveCheckTest, ReadsBackEveryFileAndCatchesDamage) {
    TempFolder folder;
    std::string noise;
    // A fixed formula, so every run writes the same 200000 bytes; the damage made below at half
    // the archive's size is meant to land in this entry's data, as the message check expects.
    for (unsigned i = 0; i < 200000; ++i) noise.push_back(static_cast<char>((i * 7919U + (i >> 3) * 104729U) & 0xFFU));
    WriteFile(folder.Path("in/sys/bin/a.exe"), noise);
    WriteFile(folder.Path("in/b.txt"), "bee");
    // -ep1 stores names relative to the mask's folder, so entries read back as "sys/bin/a.exe" and
    // "b.txt"; -dw deletes what was added.
    ASSERT_EQ(RunArchiver({"a", "-o+", "-ep1", "-r", "-dw", "good.zip", "in/*"}, folder.Root()).exitCode, 0);

    const CheckResult good = CheckArchive(folder.Path("good.zip"));
    ASSERT_TRUE(good.Succeeded());
    ASSERT_EQ(good.files.size(), 2U);
    for (const CheckedEntry& entry : good.files) {
        // Only the two staged contents exist, so every name other than "b.txt" must be the noise
        // file.
        const std::string bytes = entry.name == "b.txt" ? std::string("bee") : noise;
        EXPECT_EQ(entry.size, static_cast<std::int64_t>(bytes.size())) << entry.name;
        EXPECT_EQ(entry.crc, Crc32(0, bytes.data(), bytes.size())) << entry.name;
    }
    // The "t" command runs the same check from the executable; exit 0 means every entry read back
    // whole.
    const ToolRun tested = RunArchiver({"t", "good.zip"}, folder.Root());
    EXPECT_EQ(tested.exitCode, 0) << tested.errors;

    // One byte inside the large entry's data.
    std::string damaged = ReadFile(folder.Path("good.zip"));
    // XOR with the nonzero 0x5A always changes the byte, so the copy always differs from the good
    // archive.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5A);
    WriteFile(folder.Path("bad.zip"), damaged);
    const CheckResult bad = CheckArchive(folder.Path("bad.zip"));
    EXPECT_FALSE(bad.Succeeded());
    ASSERT_FALSE(bad.messages.empty());
    // The first message must name the entry whose data was damaged, not just report a bad archive.
    EXPECT_NE(bad.messages.front().find("sys/bin/a.exe"), std::string::npos) << bad.messages.front();
    const ToolRun badRun = RunArchiver({"t", "bad.zip"}, folder.Root());
    // Exit 2 for damage, with stderr naming the same entry as the library's message.
    EXPECT_EQ(badRun.exitCode, 2);
    EXPECT_NE(badRun.errors.find("sys/bin/a.exe"), std::string::npos) << badRun.errors;
}

// Each file read is found in the central directory by its name, whatever
// order the two hold them in, a name stored with backslashes (read back with
// slashes) and a name stored twice included.
TEST(ArchiveCheckTest, FilesAreFoundInTheDirectoryByName) {
    TempFolder folder;
    const std::vector<EntrySpec> entries = {
        {"z.txt", EntryKind::File, "zed"},
        {"win\\path.txt", EntryKind::File, "back"},
        {"a", EntryKind::Folder, ""},
        {"a/b.txt", EntryKind::File, "bee"},
        {"a/b.txt", EntryKind::File, "bee again"},
        {"a/a.txt", EntryKind::File, ""},
    };
    MakeArchive(folder.Path("names.zip"), Format::Zip, entries);
    const CheckResult result = CheckArchive(folder.Path("names.zip"));
    EXPECT_TRUE(result.Succeeded()) << (result.messages.empty() ? "" : result.messages.front());
    // Multisets of CRCs keep duplicates and ignore order: the two "a/b.txt" files count
    // separately, and the empty "a/a.txt" adds a 0.
    std::multiset<std::uint32_t> read;
    for (const CheckedEntry& entry : result.files) read.insert(entry.crc);
    std::multiset<std::uint32_t> written;
    for (const EntrySpec& entry : entries)
        if (entry.kind == EntryKind::File) written.insert(Crc32(0, entry.data.data(), entry.data.size()));
    EXPECT_EQ(read, written);
}

TEST(ArchiveCheckTest, RarArchivesAndArchivesThatAreNone) {
    struct Case {
        const char* file;
        bool good;
    };
    // For these fixtures, success and a non-empty file list go together: a good archive reads back
    // at least one file, and the junk one reads back none.
    for (const Case& c : {Case{"rar5-stored-ok.rar", true}, Case{"rar4-unicode-names.rar", true},
                          Case{"rar5-unicode-names-links.rar", true}, Case{"rar5-signature-then-junk.rar", false}}) {
        const CheckResult result = CheckArchive(kArchives / c.file);
        EXPECT_EQ(result.Succeeded(), c.good) << c.file;
        EXPECT_EQ(!result.files.empty(), c.good) << c.file;
    }
    // A stored entry whose bytes do not match the checksum its header records.
    const CheckResult badCrc = CheckArchive(kArchives / "rar5-stored-badcrc.rar");
    EXPECT_FALSE(badCrc.Succeeded());
    // Exactly one message, for the mismatched entry, while the good entry is still read and
    // listed.
    ASSERT_EQ(badCrc.messages.size(), 1U);
    EXPECT_NE(badCrc.messages.front().find("SYS/bin/two.exe"), std::string::npos) << badCrc.messages.front();
    ASSERT_EQ(badCrc.files.size(), 1U);
    EXPECT_EQ(badCrc.files.front().name, "SYS/bin/good.exe");

    TempFolder folder;
    // A zero-byte file is no archive of any kind and must not pass as an empty one.
    WriteFile(folder.Path("empty.zip"), "");
    EXPECT_FALSE(CheckArchive(folder.Path("empty.zip")).Succeeded());
    // A missing archive gives the same exit 2 as a damaged one.
    EXPECT_EQ(RunArchiver({"t", "missing.zip"}, folder.Root()).exitCode, 2);
}

// What Vestrane checks its backups against: each command lists, one line a
// file, what it read back, so no archive is read a second time.
TEST(ArchiveCheckTest, EveryCommandListsWhatItReadBack) {
    TempFolder folder;
    const std::string big(300000, 'q');
    WriteFile(folder.Path("in/sys/bin/a.exe"), big);
    // The newline in the name is listed as the two characters backslash and n, so each file still
    // takes exactly one line.
    WriteFile(folder.Path("in/odd\nname.txt"), "odd");
    // One line: checksum, decimal size and name, separated by single spaces.
    const auto line = [](const std::string& sum, std::size_t size, const std::string& name) {
        return sum + " " + std::to_string(size) + " " + name + "\n";
    };
    const auto crc = [](const std::string& bytes) {
        // Eight lowercase hex digits, zero-padded, plus the terminator; e.g. a CRC of 0x1A2B
        // becomes "00001a2b".
        char text[9];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(Crc32(0, bytes.data(), bytes.size())));
        return std::string(text);
    };
    // The odd name comes before "sys/bin/a.exe" in every expected listing.
    const std::string listing = line(crc("odd"), 3, "odd\\nname.txt") + line(crc(big), big.size(), "sys/bin/a.exe");

    const ToolRun add = RunArchiver({"a", "-o+", "-ep1", "-r", "-dw", "out.zip", "in/*"}, folder.Root());
    EXPECT_EQ(add.exitCode, 0) << add.errors;
    // Add prints the listing from reading its new archive back, so a later "t" is not needed to
    // know what it holds.
    EXPECT_EQ(add.output, listing) << "the new archive, read back once in place";
    const ToolRun test = RunArchiver({"t", "out.zip"}, folder.Root());
    EXPECT_EQ(test.exitCode, 0) << test.errors;
    EXPECT_EQ(test.output, listing);
    const ToolRun extract = RunArchiver({"x", "-o+", "out.zip", "dest"}, folder.Root());
    EXPECT_EQ(extract.exitCode, 0) << extract.errors;
    EXPECT_EQ(extract.output, listing);

    // An entry refused is still read to its end and checked, and listed as
    // not extracted; a test lists it like any other.
    MakeArchive(folder.Path("climbs.zip"), Format::Zip,
                {{"../evil", EntryKind::File, "evil"}, {"ok", EntryKind::File, "ok"}});
    const ToolRun refused = RunArchiver({"x", "-o+", "climbs.zip", "dest2"}, folder.Root());
    EXPECT_EQ(refused.exitCode, 1) << refused.errors;
    // The refused entry keeps its size of 4 but shows "--------" in place of a checksum, and the
    // exit is 1 rather than 0.
    EXPECT_EQ(refused.output, line("--------", 4, "../evil") + line(crc("ok"), 2, "ok"));
    EXPECT_EQ(RunArchiver({"t", "climbs.zip"}, folder.Root()).output,
              line(crc("evil"), 4, "../evil") + line(crc("ok"), 2, "ok"));

    // A damaged entry is not listed, and extraction fails: the archive did
    // not read back whole.
    std::string damaged = ReadFile(folder.Path("out.zip"));
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5A);
    WriteFile(folder.Path("bad.zip"), damaged);
    const ToolRun bad = RunArchiver({"x", "-o+", "bad.zip", "dest3"}, folder.Root());
    EXPECT_EQ(bad.exitCode, 2) << bad.errors;
    // With the middle byte flipped, the large entry fails its check and its name never reaches
    // stdout.
    EXPECT_EQ(bad.output.find("a.exe"), std::string::npos) << bad.output;
}

}  // namespace
}  // namespace vestrane::archiver::test
