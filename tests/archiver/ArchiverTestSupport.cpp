// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiverTestSupport.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archiver/Archiver.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

namespace vestrane::archiver::test {

namespace {

// Pointers into each string's own buffer, ended by nullptr as argv and envp require; they stay
// valid only while `strings` is alive and unchanged, which is why it is taken by non-const
// reference.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// Delegates to the other constructor with the system's temporary folder.
TempFolder::TempFolder() : TempFolder(fs::temp_directory_path()) {}

TempFolder::TempFolder(const fs::path& under) {
    // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the folder,
    // so pattern ends up holding the real path.
    std::string pattern = (under / "vestrane-rar-test-XXXXXX").string();
    // A failure is recorded as a test failure but does not throw, so the test runs on.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
    root_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root_, ec);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    // trunc makes a second write to the same path replace its bytes rather than add to them.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked once after the write and covers both the open and the write.
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const fs::path& path) {
    std::string bytes;
    // O_CLOEXEC keeps this descriptor out of programs spawned meanwhile; a file that cannot be
    // opened reads as empty, the same as an empty file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    std::array<char, 8192> buffer{};
    ssize_t got = 0;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) bytes.append(buffer.data(), static_cast<size_t>(got));
    ::close(fd);
    return bytes;
}

std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    // The error_code form stops the walk at the first error instead of throwing; a missing root
    // gives an empty map. Links to folders are not descended.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().lexically_relative(root).generic_string();
        // Checked before is_directory, which follows links, so a link to a folder is recorded as a
        // link and not as "dir".
        if (it->is_symlink()) {
            entries[name] = "link:" + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[name] = "dir";
        } else if (it->is_regular_file()) {
            entries[name] = "file:" + ReadFile(it->path());
        } else {
            entries[name] = "other";
        }
    }
    return entries;
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& workingFolder,
                   const std::vector<std::string>& environment) {
    ToolRun run;
    // Output goes to files in a folder of its own, read after the child exits and removed on
    // return.
    const TempFolder capture;
    const std::string outputPath = capture.Path("stdout").string();
    const std::string errorsPath = capture.Path("stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, descriptors 1 and 2 are opened onto the capture files before the program
    // starts.
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child changes to workingFolder before exec, leaving the test's own current directory
    // alone.
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    // The child's environment is built from scratch: PATH first, then the caller's extra
    // variables.
    std::vector<std::string> envStrings{"PATH=/usr/bin:/bin"};
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char*> argv = CStrings(argvStrings);
    std::vector<char*> envp = CStrings(envStrings);
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp, so `program` must be a path and is not searched for in PATH.
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        run.errors = "cannot start " + program;
        return run;
    }
    int status = 0;
    // Retries when a signal interrupts the wait, so the status always comes from the child's real
    // end.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal leaves exitCode at -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.output = ReadFile(outputPath);
    run.errors = ReadFile(errorsPath);
    return run;
}

ToolRun RunArchiver(const std::vector<std::string>& args, const fs::path& workingFolder) {
    // The program path is built by literal concatenation with the build-defined
    // VESTRANE_PROGRAM_DIR.
    return RunProgram(VESTRANE_PROGRAM_DIR "/vestrane-rar", args, workingFolder);
}

void MakeArchive(const fs::path& path, Format format, const std::vector<EntrySpec>& entries) {
    // The scoped locale object stays alive until the writer is freed at the end of the function.
    const archiver::ScopedUtf8Locale locale;
    archive* writer = archive_write_new();
    if (format == Format::Zip)
        archive_write_set_format_zip(writer);
    else
        archive_write_set_format_pax_restricted(writer);
    // On failure the writer is freed and nothing is written, the cause going into the test
    // failure.
    if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK) {
        ADD_FAILURE() << "cannot write " << path << ": " << archive_error_string(writer);
        archive_write_free(writer);
        return;
    }
    for (const EntrySpec& spec : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_update_pathname_utf8(entry, spec.name.c_str());
        archive_entry_set_perm(entry, 0644);
        // A fixed mtime, so repeated runs write identical archives.
        archive_entry_set_mtime(entry, 1300000000, 0);
        // Size 0 by default; only files set a real size below, because folders, symlinks and hard
        // links carry no data.
        archive_entry_set_size(entry, 0);
        switch (spec.kind) {
            case EntryKind::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(spec.data.size()));
                break;
            case EntryKind::Folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
            case EntryKind::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_update_symlink_utf8(entry, spec.data.c_str());
                break;
            case EntryKind::HardLink:
                // A hard link is a regular-file entry with a link target and size 0; its bytes
                // come from the target.
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_update_hardlink_utf8(entry, spec.data.c_str());
                break;
        }
        EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << spec.name << archive_error_string(writer);
        // Data is written only for files, matching the sizes set above.
        if (spec.kind == EntryKind::File) archive_write_data(writer, spec.data.data(), spec.data.size());
        archive_entry_free(entry);
    }
    // Close writes the trailing records, a zip's central directory among them, so its result is
    // checked as well.
    EXPECT_EQ(archive_write_close(writer), ARCHIVE_OK);
    archive_write_free(writer);
}

std::vector<ListedEntry> ListArchive(const fs::path& path) {
    const archiver::ScopedUtf8Locale locale;
    std::vector<ListedEntry> listed;
    archive* reader = archive_read_new();
    archive_read_support_format_all(reader);
    // 10240 is the read block size in bytes.
    if (archive_read_open_filename(reader, path.c_str(), 10240) != ARCHIVE_OK) {
        ADD_FAILURE() << "cannot open " << path << ": " << archive_error_string(reader);
        archive_read_free(reader);
        return listed;
    }
    archive_entry* entry = nullptr;
    int rc = ARCHIVE_OK;
    while ((rc = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
        ListedEntry item;
        item.name = archive_entry_pathname_utf8(entry);
        item.mtime = archive_entry_mtime(entry);
        // Checked first because a hard link entry also reports AE_IFREG, which would otherwise
        // send it to the data branch.
        if (const char* hard = archive_entry_hardlink_utf8(entry)) {
            item.kind = EntryKind::HardLink;
            item.data = hard;
        } else if (archive_entry_filetype(entry) == AE_IFDIR) {
            item.kind = EntryKind::Folder;
        } else if (archive_entry_filetype(entry) == AE_IFLNK) {
            item.kind = EntryKind::Symlink;
            item.data = archive_entry_symlink_utf8(entry);
        } else {
            std::array<char, 8192> buffer{};
            la_ssize_t got = 0;
            while ((got = archive_read_data(reader, buffer.data(), buffer.size())) > 0) {
                item.data.append(buffer.data(), static_cast<size_t>(got));
            }
            // The loop ends at 0 on a clean end of data or below 0 on an error; only 0 is
            // accepted.
            EXPECT_EQ(got, 0) << item.name << ": " << archive_error_string(reader);
        }
        listed.push_back(std::move(item));
    }
    // The header loop ends at EOF or on any error; only EOF means every entry was read.
    EXPECT_EQ(rc, ARCHIVE_EOF) << path << ": " << archive_error_string(reader);
    archive_read_free(reader);
    return listed;
}

}  // namespace vestrane::archiver::test
