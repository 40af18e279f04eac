// SPDX-License-Identifier: GPL-3.0-or-later
// A zip archive that is cut short or has one bit flipped must either fail
// the read-back or read back exactly as before: the same files under the
// same names with the same sizes and checksums. Never another name, never a
// file fewer reported as whole.

#include "ArchiverTestSupport.h"
#include "archiver/ArchiveCheck.h"
#include "archiver/Archiver.h"
#include "archiver/ZipDirectory.h"

#include <gtest/gtest.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vestrane::archiver::test {
namespace {

const fs::path kFirmware = fs::path(VESTRANE_SOURCE_DIR) / "examples/firmware";

using Listing = std::vector<std::tuple<std::string, std::int64_t, std::uint32_t>>;

Listing ListingOf(const CheckResult& result) {
    Listing listing;
    for (const CheckedEntry& entry : result.files) listing.emplace_back(entry.name, entry.size, entry.crc);
    return listing;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

/// An archive as Backup makes it: the sample firmware's files whose names
/// begin with `prefix` (in any letter case), under their paths in it.
std::string BackupOf(const TempFolder& folder, const std::string& prefix) {
    const fs::path staging = folder.Path("staging-" + prefix);
    for (const auto& item : fs::recursive_directory_iterator(kFirmware)) {
        if (!item.is_regular_file() || Lower(item.path().filename().string()).rfind(prefix, 0) != 0) continue;
        const fs::path target = staging / item.path().lexically_relative(kFirmware);
        fs::create_directories(target.parent_path());
        fs::copy_file(item.path(), target);
    }
    const fs::path archive = folder.Path(prefix + ".rsis");
    const CheckResult made = AddToArchive(archive, staging, false);
    EXPECT_TRUE(made.Succeeded()) << (made.messages.empty() ? "" : made.messages.front());
    return ReadFile(archive);
}

/// The offsets of the structure around the data: each local header with its
/// name and extra area, the data descriptor after the data, the central
/// directory and the end record.
std::set<std::size_t> StructureOffsets(const std::string& bytes) {
    const auto u16 = [&](std::size_t i) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::size_t>(low | high << 8);
    };
    const std::string local("PK\x03\x04", 4);
    // The end record, without a comment, gives where the directory starts.
    const std::size_t central = u16(bytes.size() - 6) | u16(bytes.size() - 4) << 16;
    std::set<std::size_t> offsets;
    for (std::size_t at = central; at < bytes.size(); ++at) offsets.insert(at);
    for (std::size_t at = 0; at < central; at = bytes.find(local, at + 1)) {
        const std::size_t header = 30 + u16(at + 26) + u16(at + 28);
        for (std::size_t i = at; i < at + header; ++i) offsets.insert(i);
        // The descriptor just before the next header (or the directory).
        const std::size_t next = std::min(central, bytes.find(local, at + header));
        for (std::size_t i = next - 24; i < next; ++i) offsets.insert(i);
    }
    return offsets;
}

// Each chosen offset is cut at, and each of its bits flipped. Chosen: for
// Calc's archive every offset of the structure around the data (local
// headers, data descriptors, central directory, end record), for the
// larger Radio archive every third; and in both every 61st byte of the
// compressed data, whose damage deflate and the CRC-32 catch. The full
// sweep (every offset of both, some 42,000 bytes) takes minutes in CI and
// tests the decoder more than the directories.
TEST(ZipDirectoryTest, NoCutOrFlippedBitReadsBackAsAnotherArchive) {
    struct Sweep {
        const char* prefix;
        std::size_t structureStride;
        std::size_t dataStride;
    };
#ifdef __GLIBC__
    // The read-back's buffers, taken and given back some 40,000 times,
    // stay in the heap instead of being mapped and zeroed anew each time.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    TempFolder folder;
    // Rewritten some 40,000 times: in memory where the system offers a
    // folder there, since a disk's file system writes out a file truncated
    // and written again as soon as it is closed.
    std::error_code noShm;
    const std::unique_ptr<TempFolder> inMemory =
        fs::is_directory("/dev/shm", noShm) ? std::make_unique<TempFolder>("/dev/shm") : nullptr;
    const fs::path mutant = (inMemory ? *inMemory : folder).Path("mutant.rsis");
    for (const Sweep& sweep : {Sweep{"calcsoft", 1, 61}, Sweep{"fmradio", 3, 61}}) {
        const std::string prefix = sweep.prefix;
        const std::string original = BackupOf(folder, prefix);
        ASSERT_GT(original.size(), 1000U);
        WriteFile(mutant, original);
        const CheckResult whole = CheckArchive(mutant);
        ASSERT_TRUE(whole.Succeeded()) << prefix;
        const Listing expected = ListingOf(whole);
        ASSERT_GE(expected.size(), 5U) << prefix;

        const std::set<std::size_t> structure = StructureOffsets(original);
        int offsets = 0;
        int flips = 0;
        int passed = 0;
        for (std::size_t at = 0; at < original.size(); ++at) {
            if (structure.count(at) != 0 ? at % sweep.structureStride != 0 : at % sweep.dataStride != 0) continue;
            ++offsets;
            WriteFile(mutant, std::string_view(original).substr(0, at));
            EXPECT_FALSE(CheckArchive(mutant).Succeeded()) << prefix << " cut to " << at << " bytes reads back";
            for (int bit = 0; bit < 8; ++bit) {
                std::string flipped = original;
                flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
                WriteFile(mutant, flipped);
                const CheckResult result = CheckArchive(mutant);
                ++flips;
                if (!result.Succeeded()) continue;
                ++passed;
                EXPECT_EQ(ListingOf(result), expected)
                    << prefix << ": bit " << bit << " of byte " << at << " flipped reads back as another archive";
            }
        }
        // Some flips are harmless (a time, an owner, a comment); most are not.
        RecordProperty(prefix + "_offsets", offsets);
        RecordProperty(prefix + "_flips_read_back_unchanged", passed);
        EXPECT_LT(passed, flips / 2) << prefix;
    }
}

}  // namespace
}  // namespace vestrane::archiver::test
