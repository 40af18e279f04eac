// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <locale.h>

#include <cstdint>
#include <string>
#include <vector>

// What every command of vestrane-rar shares, whether it writes an archive or
// reads one: its exit status and result, the progress its watchdog watches,
// the locale libarchive converts names in and the most an archive may unpack
// to. Both the writer and the reader build on it, so neither needs the other.
namespace vestrane::archiver {

/// Exit statuses of vestrane-rar, in the manner of RAR command-line archivers.
enum class ExitCode : int {
    Success = 0,
    Warning = 1,    ///< the command ran, but some items were refused or could not be handled
    Fatal = 2,      ///< the command failed; for an add, the archive is as it was
    Usage = 7,      ///< the command line is not one of the two accepted forms
    NoFiles = 10,   ///< an add found nothing to add; no archive was written
    Stopped = 255,  ///< stopped on request (SIGTERM); for an add, the archive is as it was
};

/// What a command did: its exit status and the lines to show on stderr
/// (one per problem, each naming the file or entry concerned).
struct Result {
    ExitCode code = ExitCode::Success;
    std::vector<std::string> messages;

    bool Succeeded() const { return code == ExitCode::Success; }
    /// Records a problem; the exit status becomes the more serious of the two.
    void Report(ExitCode severity, std::string message);
};

/// One file entry of an archive as it read back.
struct CheckedEntry {
    std::string name;       ///< as stored, "/" separators
    std::int64_t size = 0;  ///< bytes read
    std::uint32_t crc = 0;  ///< CRC-32 of the bytes read
    bool extracted = true;  ///< extraction: the file is in the destination; always true for a test
};

struct CheckResult : Result {
    std::vector<CheckedEntry> files;  ///< every file entry that read back whole, in archive order
    bool encrypted = false;           ///< some entry or the headers are encrypted: not read, and said so
};

/// Switches this thread to a UTF-8 locale for its lifetime: libarchive
/// converts names between UTF-8 and the current locale's character set, and
/// under the "C" locale of a bare CI shell that fails for every non-ASCII
/// name. Only this thread changes, so callers' locale is left untouched.
class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    locale_t locale_ = nullptr;
    locale_t previous_ = nullptr;
};

/// Notes that the work under way moved on: an item collected, an entry
/// begun, a block read or written. The watchdog of vestrane-rar stops a
/// command whose count stands still (a decoder looping inside one call).
void NoteProgress();
/// How often progress has been noted in this process.
unsigned long long ProgressCount();

/// The most bytes an archive of `archiveSize` bytes may unpack to: 200 times
/// its size plus a floor of 1 GiB (VESTRANE_RAR_UNPACK_FLOOR, in bytes, sets
/// another floor). Extraction and the read-back stop there, so an archive
/// made to unpack without end (a zip bomb) cannot fill the disk or run on.
std::uint64_t UnpackLimit(std::uint64_t archiveSize);
/// The message for an archive that went past UnpackLimit.
std::string UnpackLimitText(const std::string& archive, std::uint64_t limit);

}  // namespace vestrane::archiver
