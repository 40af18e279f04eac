// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archiver/Command.h"

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vestrane::archiver {

/// Makes SIGTERM remove the archive being written, if any, and end the
/// process with ExitCode::Stopped: whoever stops a Backup finds the old
/// archive whole and no partial one beside it.
void InstallStopHandler();
/// Ends the process as SIGTERM does (what was being written is removed) but
/// with ExitCode::Fatal: for a watchdog thread that found the work stalled.
/// Needs InstallStopHandler, called on the thread doing the work.
void StopStalled();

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
