// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace vestrane::archiver {

/// What the block headers of a RAR 5 archive say about encryption. The
/// linked libarchive (3.6) reads encrypted RAR 5 entries as if they were
/// plain and then calls their data damaged; these headers tell the truth.
struct Rar5Encryption {
    bool headers = false;         ///< the archive's headers themselves are encrypted
    std::set<std::string> files;  ///< names (UTF-8, as stored) of entries with encrypted data
};

/// Reads the block headers of `archive` when it is a RAR 5 archive (nothing
/// found otherwise). Bounded: stops at the first header that does not make
/// sense, and never reads file data.
Rar5Encryption ScanRar5Encryption(const std::filesystem::path& archive);

}  // namespace vestrane::archiver
