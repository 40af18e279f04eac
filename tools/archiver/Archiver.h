// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <locale.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

/// Makes SIGTERM remove the archive being written, if any, and end the
/// process with ExitCode::Stopped: whoever stops a Backup finds the old
/// archive whole and no partial one beside it.
void InstallStopHandler();
/// Ends the process as SIGTERM does (what was being written is removed) but
/// with ExitCode::Fatal: for a watchdog thread that found the work stalled.
/// Needs InstallStopHandler, called on the thread doing the work.
void StopStalled();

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

/// Tells work that stands still from work that is merely slow. Since
/// progress was last noted it adds up the watched thread's own CPU time, and
/// while that thread computes next to nothing (it waits for input that does
/// not come) the time on the clock. A decoder looping inside one call is
/// thus stopped after `limitSeconds` of its own work however loaded the
/// machine is, a read that never returns after `limitSeconds` of waiting,
/// and a long call that a busy machine merely slows down is left to finish.
class StallWatch {
public:
    /// Watches the calling thread.
    explicit StallWatch(int limitSeconds);
    /// Call about once a second from another thread: whether the watched
    /// thread has stood still for the limit.
    bool Stalled();
    int LimitSeconds() const { return limitSeconds_; }

private:
    int limitSeconds_;
    clockid_t clock_;
    unsigned long long progress_;
    std::int64_t cpuNs_;
    std::int64_t wallNs_;
    std::int64_t stillNs_ = 0;
};

/// The stall limit in seconds: VESTRANE_RAR_STALL_SECONDS when set to a
/// positive number (tests shorten it), `fallback` otherwise.
int StallSecondsFromEnvironment(int fallback);

/// The most bytes an archive of `archiveSize` bytes may unpack to: 200 times
/// its size plus a floor of 1 GiB (VESTRANE_RAR_UNPACK_FLOOR, in bytes, sets
/// another floor). Extraction and the read-back stop there, so an archive
/// made to unpack without end (a zip bomb) cannot fill the disk or run on.
std::uint64_t UnpackLimit(std::uint64_t archiveSize);
/// The message for an archive that went past UnpackLimit.
std::string UnpackLimitText(const std::string& archive, std::uint64_t limit);

/// The folder a mask stands for: "FOLDER/*", "FOLDER\*" or a plain FOLDER.
std::filesystem::path MaskFolder(std::string_view mask);

/// Adds everything under `folder` (recursively; links are stored as links,
/// never followed) to the zip archive `archive`, under names relative to
/// `folder` with "/" separators, folders included. Entries of an existing
/// archive are kept unless a new entry has the same name. The archive is
/// rewritten into a temporary file beside it that replaces it only once
/// complete and flushed; an existing archive that cannot be read completely
/// is left as it is and the command fails. With `deleteAdded`, the files and
/// links that went into the archive are deleted afterwards, then the folders
/// under `folder` that became empty; `folder` itself stays. Files that cannot
/// be opened are left out, reported and kept (Warning). Nothing to add:
/// NoFiles, no archive written. The archive's folder must exist.
/// Once the new archive is in place it is read back whole (see
/// ReadArchive) and its files are returned; an archive that does not read
/// back is Fatal and the added files are kept.
CheckResult AddToArchive(const std::filesystem::path& archive, const std::filesystem::path& folder, bool deleteAdded);

/// Extracts every entry of `archive` (its own zip archives, RAR 4 and RAR 5,
/// 7z, tar) under `destination`, created when missing, overwriting existing files
/// and links without asking and keeping modification times. Entries whose
/// name or link target would place or point them outside `destination` are
/// refused and reported (Warning) while the others are extracted; no file is
/// ever written through a link that already exists below `destination`.
/// An archive that cannot be opened or read on: Fatal. The archive is read
/// whole (see ReadArchive), and its file entries returned, those extracted marked.
CheckResult ExtractArchive(const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace vestrane::archiver
