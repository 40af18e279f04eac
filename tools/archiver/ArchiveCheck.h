// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archiver/Archiver.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vestrane::archiver {

/// CRC-32 (the polynomial of zip and RAR), continued from `crc`; start with 0.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

/// One file entry of an archive as it read back.
struct CheckedEntry {
    std::string name;       ///< as stored, "/" separators
    std::int64_t size = 0;  ///< bytes read
    std::uint32_t crc = 0;  ///< CRC-32 of the bytes read
};

struct CheckResult : Result {
    std::vector<CheckedEntry> files;  ///< every regular file entry that read back whole, in archive order
    bool encrypted = false;           ///< some entry or the headers are encrypted: not read, and said so
};

/// Reads every entry of `archive` (zip, RAR 4 and 5, 7z, tar) to its end,
/// so that the format's own checksums are checked, and sums each file's
/// bytes. An entry that cannot be read whole or whose checksum fails, an
/// archive that cannot be opened or read on, and an archive that yields no
/// entry at all: Fatal, naming the entry. Encrypted entries and archives
/// are not read: Fatal, said to be encrypted rather than damaged.
CheckResult CheckArchive(const std::filesystem::path& archive);

}  // namespace vestrane::archiver
