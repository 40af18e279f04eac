// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vestrane::archiver {

/// One entry of a zip archive as its central directory records it, after
/// its local header was found to say the same.
struct ZipRecord {
    std::size_t nameAt = 0;    ///< where its name starts in ZipDirectory::names
    std::size_t nameSize = 0;  ///< bytes of the name
    std::uint64_t size = 0;    ///< unpacked
    std::uint32_t crc = 0;     ///< of the unpacked bytes
    bool utf8 = false;         ///< the name is flagged as UTF-8
};

/// What the two directories of a zip archive say.
struct ZipDirectory {
    bool zip = false;                ///< the file starts as a zip archive; nothing else is looked at
    std::string damage;              ///< why the archive cannot be trusted; empty when the directories agree
    std::vector<ZipRecord> records;  ///< in the central directory's order
    /// The records' names as stored, one after another: one string for an
    /// archive of 200,000 entries, not one each.
    std::string names;

    std::string_view Name(const ZipRecord& record) const {
        return std::string_view(names).substr(record.nameAt, record.nameSize);
    }
};

/// A zip archive is read as a stream of local headers, each naming its entry
/// and sizing its data, and ends in a central directory that says the same
/// again. A stream reader believes the first and never sees the second, so a
/// flipped bit in a name restores a file under another name, and an archive
/// cut inside its central directory reads as whole. This reads the end
/// record and the central directory, and checks each record against its
/// local header (name, flags, method, time, CRC-32 and sizes, or the data
/// descriptor that carries the last three after the data), and that the
/// entries' data lie one after the other before the directory. An archive
/// that ends early or whose directories disagree is damaged.
ZipDirectory ReadZipDirectory(const std::filesystem::path& path);

}  // namespace vestrane::archiver
