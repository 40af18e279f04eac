// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vestrane::archiver::test {

namespace fs = std::filesystem;

/// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder();
    /// The same under `under`.
    explicit TempFolder(const fs::path& under);
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const fs::path& Root() const { return root_; }
    fs::path Path(std::string_view relative) const { return root_ / fs::path(std::string(relative)); }

private:
    fs::path root_;
};

/// Writes `bytes` to `path`, creating its folders.
void WriteFile(const fs::path& path, std::string_view bytes);
std::string ReadFile(const fs::path& path);

/// Every file, folder and link under `root`, by relative name with "/":
/// "file:" + bytes, "dir", "link:" + target, or "other" (a pipe, say).
/// Links are not followed.
std::map<std::string, std::string> Snapshot(const fs::path& root);

struct ToolRun {
    int exitCode = -1;   ///< -1: did not start or did not exit normally
    std::string output;  ///< what it wrote to stdout
    std::string errors;  ///< what it wrote to stderr
};

/// Runs `program` with `args` in `workingFolder`. The environment holds PATH
/// and `environment` only, so by default no locale is set, as in a bare CI shell.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& workingFolder,
                   const std::vector<std::string>& environment = {});
/// Runs the built vestrane-rar.
ToolRun RunArchiver(const std::vector<std::string>& args, const fs::path& workingFolder);

enum class EntryKind { File, Folder, Symlink, HardLink };

struct EntrySpec {
    std::string name;  ///< stored exactly as given
    EntryKind kind = EntryKind::File;
    std::string data;  ///< file contents, or the link target
};

enum class Format { Zip, Pax };

/// Writes an archive holding `entries` in order, names untouched.
void MakeArchive(const fs::path& path, Format format, const std::vector<EntrySpec>& entries);

struct ListedEntry {
    std::string name;
    EntryKind kind = EntryKind::File;
    std::string data;  ///< file contents, or the link target
    std::time_t mtime = 0;
};

/// Every entry of an archive, in stored order, read with libarchive.
std::vector<ListedEntry> ListArchive(const fs::path& path);

}  // namespace vestrane::archiver::test
