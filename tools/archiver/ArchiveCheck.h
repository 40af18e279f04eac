// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archiver/Command.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vestrane::archiver {

/// CRC-32 (the polynomial of zip and RAR), continued from `crc`; start with 0.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

/// The bytes of the file entry being read, handed to whoever handles it.
/// Whatever it leaves unread is read after it, so every entry's checksum is
/// checked whether it is extracted or not.
class EntryData {
public:
    enum class End {
        Whole,       ///< read to its end, every checksum right
        SinkFailed,  ///< the sink refused a piece; the rest was read and checked
        Damaged,     ///< the data does not read back (reported)
        Stop,        ///< the archive cannot be read on, or unpacks past the limit (reported)
    };
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    /// Reads the entry's data to its end, handing each piece to `sink` until
    /// it returns false.
    virtual End Read(const Sink& sink) = 0;

protected:
    ~EntryData() = default;
};

/// What a pass over an archive does with each entry beyond reading it.
class EntryHandler {
public:
    enum class Handled { Done, NotDone, Stop };
    virtual ~EntryHandler() = default;
    /// An entry whose header read and that is not encrypted. Done: a file
    /// entry is now in the destination; Stop ends the pass.
    virtual Handled Handle(archive_entry* entry, const std::string& name, EntryData& data) = 0;
};

/// The one pass over an archive (zip, RAR 4 and 5, 7z, tar) that both
/// extraction and the test make: every entry is read to its end, so the
/// format's own checksums are checked (and, for stored RAR 5 entries, the
/// CRC-32 their headers record, which libarchive leaves unchecked), and
/// each file's bytes are summed. `handler` (none for a test) extracts.
///
/// A test reports every problem as Fatal, and an archive that yields no
/// entry too. Extraction reports an entry it
/// does not extract as a Warning, and as Fatal what shows the archive is
/// not whole: a damaged or unreadable entry or archive, one that unpacks
/// past UnpackLimit. Encrypted entries and archives are
/// not read, and are said to be encrypted rather than damaged.
/// Reports go to `result`, which the handler may report to as well.
void ReadArchive(const std::filesystem::path& archive, EntryHandler* handler, CheckResult& result);

/// ReadArchive without extracting: the archive read back whole.
CheckResult CheckArchive(const std::filesystem::path& archive);

/// Writes the files of a pass, one line each: "CRC32 SIZE NAME" (CRC-32 as
/// eight hex digits, "--------" for a file entry read whole but not
/// extracted; in NAME a backslash is written "\\" and a line break "\n"),
/// then "encrypted" on a line of its own when some of the archive is.
/// Vestrane reads these lines, so no program has to read an archive twice.
void PrintListing(std::FILE* out, const CheckResult& result);

}  // namespace vestrane::archiver
