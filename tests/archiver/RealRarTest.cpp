// SPDX-License-Identifier: GPL-3.0-or-later
// Real RAR archives from libarchive's own test suite, through vestrane-rar x,
// measured against the system's bsdtar built on the same libarchive in the
// same run: where bsdtar extracts an archive, vestrane-rar must give the same
// files, links and folders; where bsdtar fails or does not finish, a clear
// failure. So the table holds whatever the linked libarchive can or cannot
// decode, and no row names what one release of it gets wrong.
#include "ArchiverTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestrane::archiver::test {
namespace {

// What the archive is, whatever a decoder makes of it.
enum class Kind {
    Valid,      // written by the RAR archiver itself
    Encrypted,  // encrypted entries or headers: refused as encrypted, never called damaged, whatever bsdtar does
    Malformed,  // made to break decoders: bad tables, overflows, truncations, loops
};

struct Row {
    const char* archive;
    Kind kind;
};

const Row kRows[] = {
    {"rar", Kind::Valid},
    {"rar3_lowdist_reset", Kind::Valid},
    {"rar4_encrypted", Kind::Encrypted},
    {"rar4_encrypted_filenames", Kind::Encrypted},
    {"rar4_solid_encrypted", Kind::Encrypted},
    {"rar4_solid_encrypted_filenames", Kind::Encrypted},
    {"rar5_arm", Kind::Valid},
    {"rar5_arm_filter_on_window_boundary", Kind::Valid},
    {"rar5_bad_tables", Kind::Malformed},
    {"rar5_bad_window_sz_in_mltarc_file", Kind::Malformed},
    {"rar5_blake2", Kind::Valid},
    {"rar5_block_size_is_too_small", Kind::Malformed},
    {"rar5_bytes_remaining_underflow", Kind::Malformed},
    {"rar5_compressed", Kind::Valid},
    {"rar5_data_ready_pointer_leak", Kind::Malformed},
    {"rar5_decode_number_out_of_bounds_read", Kind::Malformed},
    {"rar5_different_solid_window_size", Kind::Malformed},
    {"rar5_different_window_size", Kind::Malformed},
    {"rar5_different_winsize_on_merge", Kind::Malformed},
    {"rar5_dirdata", Kind::Malformed},
    {"rar5_distance_overflow", Kind::Malformed},
    {"rar5_encrypted", Kind::Encrypted},
    {"rar5_encrypted_filenames", Kind::Encrypted},
    {"rar5_extra_field_version", Kind::Valid},
    {"rar5_fileattr", Kind::Valid},
    {"rar5_hardlink", Kind::Valid},
    {"rar5_invalid_dict_reference", Kind::Malformed},
    {"rar5_invalid_hash_valid_htime_exfld", Kind::Valid},
    {"rar5_leftshift1", Kind::Malformed},
    {"rar5_leftshift2", Kind::Malformed},
    {"rar5_loop_bug", Kind::Malformed},
    {"rar5_main_block_extra_bytes", Kind::Malformed},
    {"rar5_multiple_files", Kind::Valid},
    {"rar5_multiple_files_solid", Kind::Valid},
    {"rar5_nonempty_dir_stream", Kind::Malformed},
    // Its header marks the entry encrypted, though the bytes stored are plain.
    {"rar5_only_crypt_exfld", Kind::Encrypted},
    {"rar5_owner", Kind::Valid},
    {"rar5_owner_name_toolong", Kind::Malformed},
    {"rar5_readtables_overflow", Kind::Malformed},
    {"rar5_skip_block_extra_bytes", Kind::Malformed},
    {"rar5_solid", Kind::Valid},
    {"rar5_solid_encrypted", Kind::Encrypted},
    {"rar5_solid_encrypted_filenames", Kind::Encrypted},
    {"rar5_stored", Kind::Valid},
    {"rar5_stored_manyfiles", Kind::Valid},
    {"rar5_symlink", Kind::Valid},
    {"rar5_truncated_huff", Kind::Malformed},
    {"rar5_unicode", Kind::Valid},
    {"rar5_unpacked_size_exceeds_declared", Kind::Malformed},
    {"rar5_unsupported_exfld", Kind::Valid},
    {"rar5_win32", Kind::Valid},
    {"rar5_window_buf_and_size_desync", Kind::Malformed},
    {"rar5_zip_in_rar", Kind::Valid},
    {"rar_binary_data", Kind::Valid},
    {"rar_compress_best", Kind::Valid},
    {"rar_compress_normal", Kind::Valid},
    {"rar_encryption_data", Kind::Encrypted},
    {"rar_encryption_header", Kind::Encrypted},
    {"rar_encryption_partially", Kind::Encrypted},
    {"rar_endarc_huge", Kind::Malformed},
    {"rar_filter", Kind::Valid},
    {"rar_invalid1", Kind::Malformed},
    {"rar_multi_lzss_blocks", Kind::Valid},
    // One part of a multi-volume set alone: its entries run on into the next part.
    {"rar_multivolume.part0001", Kind::Valid},
    {"rar_multivolume.part0002", Kind::Valid},
    {"rar_multivolume.part0003", Kind::Valid},
    {"rar_multivolume.part0004", Kind::Valid},
    {"rar_newsub_huge", Kind::Malformed},
    {"rar_newsub_rr_over_1m", Kind::Valid},
    {"rar_noeof", Kind::Valid},
    {"rar_overflow", Kind::Malformed},
    {"rar_ppmd_lzss_conversion", Kind::Valid},
    {"rar_ppmd_use_after_free", Kind::Malformed},
    {"rar_ppmd_use_after_free2", Kind::Malformed},
    {"rar_seek_data_cursor0", Kind::Malformed},
    {"rar_subblock", Kind::Valid},
    {"rar_symlink_huge", Kind::Malformed},
    {"rar_unbound_staticdata", Kind::Malformed},
    {"rar_unicode", Kind::Valid},
    {"rar_windows", Kind::Valid},
};

// The work both programs may spend before they count as not finishing: the
// stall limit of vestrane-rar (its own CPU time while it stands still, see
// StallWatch) and bsdtar's CPU limit. The same figure for both, in CPU
// seconds so that a loaded machine does not turn a slow decode into a hang;
// the slowest archive that finishes here takes a few seconds.
constexpr int kWorkSeconds = 15;

class RealRarTest : public ::testing::TestWithParam<Row> {};

TEST_P(RealRarTest, ExtractsWhatBsdtarExtractsOrFailsClearlyWithNothingOutside) {
    const Row& row = GetParam();
    const TempFolder folder;
    const fs::path archive =
        fs::path(VESTRANE_SOURCE_DIR "/tests/data/archives/libarchive-rar") / (std::string(row.archive) + ".rar");
    const fs::path destination = folder.Path("dest");
    fs::create_directories(folder.Path("beside"));

    const ToolRun run = RunProgram(VESTRANE_PROGRAM_DIR "/vestrane-rar", {"x", "-o+", archive.string(), "dest"},
                                   folder.Root(), {"VESTRANE_RAR_STALL_SECONDS=" + std::to_string(kWorkSeconds)});
    const std::string& errors = run.errors;

    // Whatever the archive: no crash, and nothing beside the extraction folder.
    ASSERT_GE(run.exitCode, 0) << "did not exit normally: " << errors;
    EXPECT_EQ(Snapshot(folder.Root()).count("beside"), 1u);
    for (const auto& [name, what] : Snapshot(folder.Root()))
        EXPECT_TRUE(name == "dest" || name.rfind("dest/", 0) == 0 || name == "beside") << name;
    // Never a half-written file under a temporary name.
    for (const auto& [name, what] : Snapshot(destination))
        EXPECT_EQ(fs::path(name).filename().string().rfind(".vestrane-rar-", 0), std::string::npos) << name;

    if (row.kind == Kind::Encrypted) {
        EXPECT_NE(run.exitCode, 0) << errors;
        EXPECT_NE(errors.find("encrypted"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("damaged"), std::string::npos) << errors;
        return;
    }

    const TempFolder reference;
    // bsdtar needs a UTF-8 locale for non-ASCII names; vestrane-rar sets its own.
    // Past its CPU limit the system kills it: it did not finish.
    const ToolRun bsdtar = RunProgram(
        "/usr/bin/prlimit", {"--cpu=" + std::to_string(kWorkSeconds), "/usr/bin/bsdtar", "-xf", archive.string()},
        reference.Root(), {"LC_ALL=C.UTF-8"});
    if (bsdtar.exitCode == 0) {
        EXPECT_EQ(run.exitCode, 0) << errors;
        EXPECT_EQ(Snapshot(destination), Snapshot(reference.Root()));
    } else {
        // A clear failure: the status of a failure and a message that says what.
        EXPECT_TRUE(run.exitCode == 1 || run.exitCode == 2)
            << run.exitCode << " where bsdtar " << (bsdtar.exitCode < 0 ? "did not finish" : "failed") << ": "
            << bsdtar.errors;
        EXPECT_NE(errors.find("vestrane-rar: "), std::string::npos) << errors;
    }
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.archive;
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(LibarchiveRar, RealRarTest, ::testing::ValuesIn(kRows), RowName);

}  // namespace
}  // namespace vestrane::archiver::test
