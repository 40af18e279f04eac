// SPDX-License-Identifier: GPL-3.0-or-later
#include "Archiver.h"

#include "ArchiveCheck.h"
#include "EntryName.h"
#include "Libarchive.h"
#include "Rar5Headers.h"
#include "ZipDirectory.h"
#include "platform/WriteAll.h"

#include <archive.h>
#include <archive_entry.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace vestrane::archiver {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBufferSize = 64 * 1024;

std::string ErrnoText(int error) { return std::generic_category().message(error); }

std::string Quoted(const std::string& text) { return '"' + text + '"'; }

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    /// Closes and reports the error of close() itself, which is where a full
    /// disk may first show on some file systems.
    int Close() {
        const int rc = ::close(std::exchange(fd_, -1));
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_ = -1;
};

struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using WriteHandle = std::unique_ptr<archive, WriteFree>;
using EntryHandle = std::unique_ptr<archive_entry, EntryFree>;

const char* HardLinkTarget(archive_entry* entry) {
    if (const char* utf8 = archive_entry_hardlink_utf8(entry)) return utf8;
    return archive_entry_hardlink(entry);
}

const char* SymlinkTarget(archive_entry* entry) {
    if (const char* utf8 = archive_entry_symlink_utf8(entry)) return utf8;
    return archive_entry_symlink(entry);
}

// The formats a backup may come in: our own zip, RAR 4/5 from Windows, and
// 7z and tar, which other archivers write.
ReadHandle OpenReader(const fs::path& path, std::string& error) {
    ReadHandle reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_rar(reader.get());
    archive_read_support_format_rar5(reader.get());
    archive_read_support_format_7zip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), kBufferSize) != ARCHIVE_OK) {
        error = ArchiveError(reader.get());
        return {};
    }
    return reader;
}

std::string JoinComponents(const std::vector<std::string>& components, size_t count) {
    std::string joined;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) joined += '/';
        joined += components[i];
    }
    return joined;
}

void FsyncFolder(const fs::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid()) ::fsync(fd.Get());
}

// ---------------------------------------------------------------- adding

// One thing to add, held small: an add of hundreds of thousands of files
// keeps them all until the archive has read back. Its path is the added
// folder's joined with the name, made when it is needed.
struct SourceItem {
    std::string name;  // relative to the added folder, "/" separators
    mode_t type = 0;   // S_IFREG, S_IFDIR or S_IFLNK
};

std::string PathOf(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

// The target of the link at `path`; false when it cannot be read.
bool ReadLink(const std::string& path, off_t size, std::string& target) {
    target.assign(static_cast<size_t>(size) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) return false;
    target.resize(static_cast<size_t>(length));
    return true;
}

class Collector {
public:
    Collector(Result& result, const struct stat* archiveInfo) : result_(result), archive_(archiveInfo) {}

    void Walk(const std::string& folder, const std::string& prefix) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            result_.Report(ExitCode::Warning, folder + ": cannot read the folder (" + ErrnoText(errno) + "); left out");
            return;
        }
        std::vector<std::string> names;
        while (const dirent* item = ::readdir(dir)) {
            const std::string name = item->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        for (const std::string& name : names) Visit(PathOf(folder, name), prefix + name);
    }

    std::vector<SourceItem> Take() { return std::move(items_); }

private:
    void Visit(const std::string& path, const std::string& name) {
        NoteProgress();
        if (!IsValidUtf8(name)) {
            result_.Report(ExitCode::Warning, path + ": the name is not valid UTF-8; left out and kept");
            return;
        }
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            result_.Report(ExitCode::Warning, path + ": " + ErrnoText(errno) + "; left out");
            return;
        }
        // The archive may lie inside the folder it is fed from; it must not swallow itself.
        if (archive_ != nullptr && info.st_dev == archive_->st_dev && info.st_ino == archive_->st_ino) return;
        SourceItem item{name, info.st_mode & S_IFMT};
        if (S_ISDIR(info.st_mode)) {
            items_.push_back(item);
            Walk(path, name + '/');
            return;
        }
        if (S_ISLNK(info.st_mode)) {
            // Read again when it is added; here only whether it can be.
            std::string target;
            if (!ReadLink(path, info.st_size, target)) {
                result_.Report(ExitCode::Warning, path + ": cannot read the link; left out");
                return;
            }
            if (!IsValidUtf8(target)) {
                result_.Report(ExitCode::Warning, path + ": the link target is not valid UTF-8; left out and kept");
                return;
            }
            items_.push_back(std::move(item));
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            result_.Report(ExitCode::Warning, path + ": not a file, folder or link; left out");
            return;
        }
        // Opened once here so that a file we cannot read is known before any
        // old entry of the same name is dropped from the archive.
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.Valid()) {
            result_.Report(ExitCode::Warning, path + ": cannot open (" + ErrnoText(errno) + "); left out and kept");
            return;
        }
        items_.push_back(std::move(item));
    }

    Result& result_;
    const struct stat* archive_;
    std::vector<SourceItem> items_;
};

// An added file replaces an entry of the same name in any letter case, as
// archivers do where the firmware comes from: otherwise an archive of an
// application whose folders changed case would hold its files twice.
std::string NameKey(std::string name) {
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    while (name.rfind("./", 0) == 0) name.erase(0, 2);
    return CaseBlindKey(name);
}

void SetTimes(archive_entry* entry, const struct stat& info) {
    archive_entry_set_mtime(entry, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

class ZipWriter {
public:
    ZipWriter(int fd, const std::string& archiveName, Result& result)
        : writer_(archive_write_new()), archiveName_(archiveName), result_(result) {
        archive* w = writer_.get();
        // Names are always stored as UTF-8 and flagged so, whatever the locale.
        if (archive_write_set_format_zip(w) != ARCHIVE_OK ||
            archive_write_zip_set_compression_deflate(w) != ARCHIVE_OK ||
            archive_write_set_options(w, "zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
            archive_write_set_bytes_in_last_block(w, 1) != ARCHIVE_OK || archive_write_open_fd(w, fd) != ARCHIVE_OK) {
            Fail(archiveName_ + ": cannot start writing (" + ArchiveError(w) + ")");
        }
    }

    bool Ok() const { return ok_; }

    /// Copies every entry of `reader` except those named in `replaced`.
    bool CopyEntries(archive* reader, const std::set<std::string>& replaced) {
        std::array<char, kBufferSize> buffer;  // filled by each read before use
        while (ok_) {
            archive_entry* in = nullptr;
            NoteProgress();
            const int rc = archive_read_next_header(reader, &in);
            if (rc == ARCHIVE_EOF) break;
            if (rc != ARCHIVE_OK) return Damaged(ArchiveError(reader));
            const std::string name = EntryName(in);
            if (name.empty()) return Damaged("an entry has no readable name");
            if (replaced.count(NameKey(name)) != 0) continue;
            if (HardLinkTarget(in) != nullptr) {
                return Fail(archiveName_ + ": the hard link " + Quoted(name) +
                            " cannot be kept in a zip archive; the archive is left as it is");
            }
            mode_t type = archive_entry_filetype(in);
            if (type == 0) type = AE_IFREG;
            if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
                return Fail(archiveName_ + ": the entry " + Quoted(name) +
                            " is of a kind a zip archive cannot hold; the archive is left as it is");
            }
            EntryHandle out(archive_entry_new());
            archive_entry_update_pathname_utf8(out.get(), name.c_str());
            archive_entry_set_filetype(out.get(), type);
            archive_entry_set_perm(out.get(), archive_entry_perm(in));
            if (archive_entry_mtime_is_set(in)) {
                archive_entry_set_mtime(out.get(), archive_entry_mtime(in), archive_entry_mtime_nsec(in));
            }
            if (type == AE_IFLNK) {
                const char* target = SymlinkTarget(in);
                archive_entry_update_symlink_utf8(out.get(), target != nullptr ? target : "");
                archive_entry_set_size(out.get(), 0);
            } else if (type == AE_IFDIR) {
                archive_entry_set_size(out.get(), 0);
            } else if (archive_entry_size_is_set(in)) {
                archive_entry_set_size(out.get(), archive_entry_size(in));
            }
            if (!WriteHeader(out.get(), name)) return false;
            while (true) {
                const la_ssize_t got = archive_read_data(reader, buffer.data(), buffer.size());
                if (got == 0) break;
                if (got < 0) return Damaged(Quoted(name) + ": " + ArchiveError(reader));
                if (!WriteData(buffer.data(), static_cast<size_t>(got), name)) return false;
            }
            if (!FinishEntry(name)) return false;
        }
        return ok_;
    }

    /// Adds `item` of the added folder `folder`.
    bool AddItem(const std::string& folder, const SourceItem& item) {
        EntryHandle entry(archive_entry_new());
        archive_entry_update_pathname_utf8(entry.get(), item.name.c_str());
        const std::string path = PathOf(folder, item.name);
        if (item.type == S_IFREG) return AddFile(path, item, entry.get());
        struct stat info {};
        std::string target;
        if (::lstat(path.c_str(), &info) != 0 || (info.st_mode & S_IFMT) != item.type ||
            (item.type == S_IFLNK && (!ReadLink(path, info.st_size, target) || !IsValidUtf8(target)))) {
            return Fail(path + ": changed while being archived; the archive is left as it is");
        }
        archive_entry_set_filetype(entry.get(), item.type == S_IFDIR ? AE_IFDIR : AE_IFLNK);
        archive_entry_set_perm(entry.get(), info.st_mode & 07777);
        archive_entry_set_size(entry.get(), 0);
        SetTimes(entry.get(), info);
        if (item.type == S_IFLNK) archive_entry_update_symlink_utf8(entry.get(), target.c_str());
        return WriteHeader(entry.get(), item.name) && FinishEntry(item.name);
    }

    bool Close() {
        if (ok_ && archive_write_close(writer_.get()) != ARCHIVE_OK) {
            Fail(archiveName_ + ": cannot finish the archive (" + ArchiveError(writer_.get()) + ")");
        }
        writer_.reset();
        return ok_;
    }

private:
    bool AddFile(const std::string& where, const SourceItem& item, archive_entry* entry) {
        UniqueFd fd(::open(where.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return Fail(where + ": changed while being archived; the archive is left as it is");
        }
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, info.st_mode & 07777);
        archive_entry_set_size(entry, info.st_size);
        SetTimes(entry, info);
        if (!WriteHeader(entry, item.name)) return false;
        std::array<char, kBufferSize> buffer;  // filled by each read before use
        off_t total = 0;
        while (true) {
            const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
            if (got == 0) break;
            if (got < 0) {
                if (errno == EINTR) continue;
                return Fail(where + ": read error (" + ErrnoText(errno) + "); the archive is left as it is");
            }
            total += got;
            if (total > info.st_size) break;
            if (!WriteData(buffer.data(), static_cast<size_t>(got), item.name)) return false;
        }
        if (total != info.st_size) {
            return Fail(where + ": changed size while being archived; the archive is left as it is");
        }
        return FinishEntry(item.name);
    }

    bool WriteHeader(archive_entry* entry, const std::string& name) {
        // libarchive's zip writer does not survive an entry without a name.
        if (archive_entry_pathname_utf8(entry) == nullptr) {
            return Fail(archiveName_ + ": cannot store " + Quoted(name) + " (the name cannot be converted)");
        }
        if (archive_write_header(writer_.get(), entry) == ARCHIVE_OK) return true;
        return Fail(archiveName_ + ": cannot store " + Quoted(name) + " (" + ArchiveError(writer_.get()) + ")");
    }

    bool WriteData(const char* data, size_t size, const std::string& name) {
        NoteProgress();
        if (archive_write_data(writer_.get(), data, size) == static_cast<la_ssize_t>(size)) return true;
        return Fail(archiveName_ + ": cannot store " + Quoted(name) + " (" + ArchiveError(writer_.get()) + ")");
    }

    bool FinishEntry(const std::string& name) {
        if (archive_write_finish_entry(writer_.get()) == ARCHIVE_OK) return true;
        return Fail(archiveName_ + ": cannot store " + Quoted(name) + " (" + ArchiveError(writer_.get()) + ")");
    }

    bool Damaged(const std::string& detail) {
        return Fail(archiveName_ + ": the existing archive cannot be read (" + detail +
                    "); it is left as it is and nothing was added");
    }

    bool Fail(std::string message) {
        if (ok_) result_.Report(ExitCode::Fatal, std::move(message));
        ok_ = false;
        return false;
    }

    WriteHandle writer_;
    std::string archiveName_;
    Result& result_;
    bool ok_ = true;
};

// The file being written (a temporary archive, or an entry being extracted
// under its temporary name), for the stop handler: a folder and a name in a
// fixed buffer, since a signal handler may read only what no allocation moves.
char gUnfinished[PATH_MAX + 1];
volatile sig_atomic_t gUnfinishedFolder = AT_FDCWD;
volatile sig_atomic_t gHasUnfinished = 0;
// A stall ends the process through the same handler, so that what it was
// writing goes too, but with the status of a failure.
std::atomic<int> gStopStatus{static_cast<int>(ExitCode::Stopped)};
pthread_t gMainThread;

extern "C" void OnStop(int) {
    if (gHasUnfinished != 0) ::unlinkat(gUnfinishedFolder, gUnfinished, 0);
    ::_exit(gStopStatus.load());
}

/// `name` in the folder open as `folder` (AT_FDCWD: `name` is a path).
void NoteUnfinished(const std::string& name, int folder = AT_FDCWD) {
    gHasUnfinished = 0;
    if (name.empty() || name.size() > PATH_MAX) return;
    name.copy(gUnfinished, name.size());
    gUnfinished[name.size()] = '\0';
    gUnfinishedFolder = folder;
    gHasUnfinished = 1;
}

// Holds SIGTERM back while the temporary archive's name and the stop
// handler's note of it disagree; a stop then waits the few instructions until
// the handler can remove what exists.
class StopHeldBack {
public:
    StopHeldBack() {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &stop, &previous_);
    }
    StopHeldBack(const StopHeldBack&) = delete;
    StopHeldBack& operator=(const StopHeldBack&) = delete;
    ~StopHeldBack() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// Forgets the noted unfinished file when it goes out of scope. Clearing
// the flag is one store the handler sees whole, so no signal is held back.
class UnfinishedNote {
public:
    UnfinishedNote() = default;
    UnfinishedNote(const UnfinishedNote&) = delete;
    UnfinishedNote& operator=(const UnfinishedNote&) = delete;
    ~UnfinishedNote() { NoteUnfinished({}); }
};

// The new archive is built beside the old one, so that the final rename
// stays on one file system and replaces the old archive in one step. Its
// name is short and of fixed length, so it fits wherever the archive's
// name fits, and the program that keeps the archives knows it for a
// leftover when a killed run leaves it behind.
class TempArchive {
public:
    explicit TempArchive(const fs::path& archive) {
        std::string pattern = (archive.parent_path() / ".vestrane-rar-XXXXXX").string();
        const StopHeldBack held;
        fd_.Reset(::mkostemp(pattern.data(), O_CLOEXEC));
        if (fd_.Valid())
            path_ = pattern;
        else
            error_ = errno;
        NoteUnfinished(path_);
    }
    TempArchive(const TempArchive&) = delete;
    TempArchive& operator=(const TempArchive&) = delete;
    ~TempArchive() {
        const StopHeldBack held;
        NoteUnfinished({});
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    bool Valid() const { return fd_.Valid(); }
    int Error() const { return error_; }
    int Fd() const { return fd_.Get(); }

    /// Flushes, closes and renames over `archive`; 0 or the errno of the failing step.
    int Commit(const fs::path& archive, mode_t mode) {
        if (::fchmod(fd_.Get(), mode) != 0 || ::fsync(fd_.Get()) != 0) return errno;
        if (const int error = fd_.Close(); error != 0) return error;
        if (::rename(path_.c_str(), archive.c_str()) != 0) return errno;
        NoteUnfinished({});
        path_.clear();
        FsyncFolder(archive.parent_path());
        return 0;
    }

private:
    UniqueFd fd_;
    std::string path_;
    int error_ = 0;
};

// What DeleteAdded needs of the items once they are in the archive: their
// names one after another in one string, each ended by a NUL, and their
// kinds. An add of 200,000 files holds this through the read-back in place
// of 200,000 strings of its own.
struct AddedItems {
    std::string names;
    std::vector<mode_t> types;
};

AddedItems CompactAdded(const std::vector<SourceItem>& items) {
    AddedItems added;
    std::size_t total = 0;
    for (const SourceItem& item : items) total += item.name.size() + 1;
    added.names.reserve(total);
    added.types.reserve(items.size());
    for (const SourceItem& item : items) {
        added.names.append(item.name);
        added.names.push_back('\0');
        added.types.push_back(item.type);
    }
    return added;
}

void DeleteAdded(const std::string& source, const AddedItems& added, Result& result) {
    std::vector<std::string_view> folders;
    std::size_t at = 0;
    for (const mode_t type : added.types) {
        const std::string_view name(added.names.c_str() + at);  // to its NUL
        at += name.size() + 1;
        if (type == S_IFDIR) {
            folders.push_back(name);
            continue;
        }
        const std::string path = PathOf(source, std::string(name));
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            result.Report(ExitCode::Warning, path + ": archived, but cannot be deleted (" + ErrnoText(errno) + ")");
        }
    }
    // Children sort after their parents, so the reverse order empties bottom-up.
    std::sort(folders.begin(), folders.end(), std::greater<>());
    for (const std::string_view folder : folders) {
        const std::string path = PathOf(source, std::string(folder));
        if (::rmdir(path.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT) {
            result.Report(ExitCode::Warning, path + ": cannot delete the emptied folder (" + ErrnoText(errno) + ")");
        }
    }
}

// ---------------------------------------------------------------- extracting

enum class Outcome { Done, Refused, Stop };

class Destination final : public EntryHandler {
public:
    Destination(UniqueFd root, Result& result) : root_(std::move(root)), result_(result) {}

    Handled Handle(archive_entry* entry, const std::string& name, EntryData& data) override {
        switch (Extract(entry, name, data)) {
            case Outcome::Done: return Handled::Done;
            case Outcome::Refused: return Handled::NotDone;
            case Outcome::Stop: return Handled::Stop;
        }
        return Handled::NotDone;
    }

    /// Folder times last: writing the folders' contents changed them.
    void ApplyFolderTimes() {
        for (const auto& [parts, time] : folderTimes_) {
            std::string error;
            const UniqueFd fd = OpenFolder(parts, parts.size(), false, error);
            const std::array<timespec, 2> times{timespec{0, UTIME_OMIT}, time};
            if (fd.Valid()) ::futimens(fd.Get(), times.data());
        }
    }

private:
    Outcome Extract(archive_entry* entry, const std::string& name, EntryData& data) {
        const CheckedName checked = CheckEntryName(name);
        if (!checked.refusal.empty()) return Refuse(name, checked.refusal);
        const std::vector<std::string>& parts = checked.components;
        if (const char* target = HardLinkTarget(entry)) {
            if (parts.empty()) return Refuse(name, "a link cannot replace the extraction folder");
            return HardLink(parts, name, target);
        }
        switch (archive_entry_filetype(entry)) {
            case AE_IFDIR: return Folder(parts, name, entry);
            case AE_IFLNK:
                if (parts.empty()) return Refuse(name, "a link cannot replace the extraction folder");
                return Symlink(parts, name, entry);
            case 0:
            case AE_IFREG:
                if (parts.empty()) return Refuse(name, "a file cannot replace the extraction folder");
                return File(parts, name, entry, data);
            default: return Refuse(name, "an entry of a kind that is not extracted");
        }
    }

    Outcome Refuse(const std::string& name, const std::string& why) {
        result_.Report(ExitCode::Warning, Quoted(name) + ": refused, " + why);
        return Outcome::Refused;
    }

    Outcome Failed(const std::string& name, const std::string& why) {
        result_.Report(ExitCode::Warning, Quoted(name) + ": not extracted, " + why);
        return Outcome::Refused;
    }

    // Walks down from the extraction folder one component at a time without
    // following links, so no entry is ever written through a link on disk.
    // The folder of the first `count` parts, kept open for the entries after
    // it: an archive lists a folder's files one after another, and walking
    // down again for each costs three calls a file.
    int CachedFolder(const std::vector<std::string>& parts, size_t count, std::string& error) {
        if (cachedFolder_.Valid() && cachedParts_.size() == count &&
            std::equal(cachedParts_.begin(), cachedParts_.end(), parts.begin()))
            return cachedFolder_.Get();
        cachedFolder_.Reset();
        cachedFolder_ = OpenFolder(parts, count, true, error);
        cachedParts_.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(count));
        return cachedFolder_.Get();
    }

    UniqueFd OpenFolder(const std::vector<std::string>& parts, size_t count, bool create, std::string& error) const {
        UniqueFd current(::fcntl(root_.Get(), F_DUPFD_CLOEXEC, 0));
        for (size_t i = 0; i < count && current.Valid(); ++i) {
            const char* part = parts[i].c_str();
            constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
            int fd = ::openat(current.Get(), part, flags);
            if (fd < 0 && errno == ENOENT && create) {
                if (::mkdirat(current.Get(), part, 0755) != 0 && errno != EEXIST) {
                    error = "cannot create the folder " + Quoted(JoinComponents(parts, i + 1)) + " (" +
                            ErrnoText(errno) + ")";
                    return {};
                }
                fd = ::openat(current.Get(), part, flags);
            }
            if (fd < 0) {
                const int openError = errno;
                const std::string prefix = Quoted(JoinComponents(parts, i + 1));
                struct stat info {};
                if (::fstatat(current.Get(), part, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
                    error = prefix + " is a symbolic link, and nothing is written through one";
                } else if (openError == ENOTDIR) {
                    error = prefix + " is not a folder";
                } else {
                    error = "cannot open the folder " + prefix + " (" + ErrnoText(openError) + ")";
                }
                return {};
            }
            current.Reset(fd);
        }
        return current;
    }

    std::string TempName() {
        return ".vestrane-rar-" + std::to_string(::getpid()) + "-" + std::to_string(++tempCounter_) + ".part";
    }

    // Calls `create` with fresh temporary names until one is free; `temp`
    // gets the name used. False (errno set) when creation fails otherwise.
    template <typename Create>
    bool CreateUnderTempName(std::string& temp, Create create) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp = TempName();
            if (create(temp.c_str())) return true;
            if (errno != EEXIST) return false;
        }
        return false;
    }

    // Puts the temporary object `temp` in place of `leaf`: a rename replaces a
    // file or link there (never what a link points to) in one step.
    Outcome Replace(int folder, const std::string& temp, const std::string& leaf, const std::string& name,
                    bool sameFileMayRemain = false) {
        const bool renamed = ::renameat(folder, temp.c_str(), folder, leaf.c_str()) == 0;
        const int error = errno;
        // rename() leaves both names when they are already links to one file,
        // which only a hard link made under the temporary name can be.
        if (!renamed || sameFileMayRemain) ::unlinkat(folder, temp.c_str(), 0);
        if (renamed) return Outcome::Done;
        if (error == EISDIR || error == ENOTEMPTY || error == EEXIST) {
            return Failed(name, "a folder of that name is in the way");
        }
        return Failed(name, ErrnoText(error));
    }

    static timespec MtimeOf(archive_entry* entry) {
        return timespec{archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
    }

    Outcome Folder(const std::vector<std::string>& parts, const std::string& name, archive_entry* entry) {
        if (parts.empty()) return Outcome::Done;
        std::string error;
        if (!OpenFolder(parts, parts.size(), true, error).Valid()) return Failed(name, error);
        if (archive_entry_mtime_is_set(entry)) folderTimes_.emplace_back(parts, MtimeOf(entry));
        return Outcome::Done;
    }

    Outcome File(const std::vector<std::string>& parts, const std::string& name, archive_entry* entry,
                 EntryData& data) {
        std::string error;
        const int folder = CachedFolder(parts, parts.size() - 1, error);
        if (folder < 0) return Failed(name, error);
        mode_t mode = archive_entry_perm(entry) & 0777;
        if (mode == 0) mode = 0644;
        const std::string& leaf = parts.back();
        std::string temp;
        UniqueFd out;
        bool inPlace = false;
        {
            // A stop or a stall from here on removes the half-written file.
            const StopHeldBack held;
            constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
            // A name that is free is written in place: O_EXCL creates a new
            // file and never opens what is there, a link included. What is
            // there already is replaced through a temporary name.
            out.Reset(::openat(folder, leaf.c_str(), kCreate, mode));
            inPlace = out.Valid();
            if (inPlace) {
                temp = leaf;
            } else if (errno == EEXIST) {
                CreateUnderTempName(temp, [&](const char* candidate) {
                    out.Reset(::openat(folder, candidate, kCreate, mode));
                    return out.Valid();
                });
            }
            if (out.Valid()) NoteUnfinished(temp, folder);
        }
        const UnfinishedNote note;
        if (!out.Valid()) return Failed(name, "cannot create a file (" + ErrnoText(errno) + ")");

        int writeError = 0;
        const EntryData::End end = data.Read([&](const char* bytes, std::size_t size) {
            if (WriteAll(out.Get(), bytes, size)) return true;
            writeError = errno;
            return false;
        });
        if (end != EntryData::End::Whole) {
            ::unlinkat(folder, temp.c_str(), 0);
            // The reading side has said what went wrong with the archive.
            if (end == EntryData::End::Stop) return Outcome::Stop;
            if (end == EntryData::End::Damaged) return Outcome::Refused;
            if (writeError == ENOSPC || writeError == EDQUOT) {
                // Every later entry would fail the same way.
                result_.Report(ExitCode::Fatal,
                               Quoted(name) + ": write error (" + ErrnoText(writeError) + "); extraction stopped");
                return Outcome::Stop;
            }
            return Failed(name, "write error (" + ErrnoText(writeError) + ")");
        }
        if (archive_entry_mtime_is_set(entry)) {
            const std::array<timespec, 2> times{timespec{0, UTIME_OMIT}, MtimeOf(entry)};
            ::futimens(out.Get(), times.data());
        }
        if (const int closeError = out.Close(); closeError != 0) {
            ::unlinkat(folder, temp.c_str(), 0);
            return Failed(name, "write error (" + ErrnoText(closeError) + ")");
        }
        if (inPlace) return Outcome::Done;
        return Replace(folder, temp, leaf, name);
    }

    Outcome Symlink(const std::vector<std::string>& parts, const std::string& name, archive_entry* entry) {
        const char* rawTarget = SymlinkTarget(entry);
        std::string refusal;
        const std::string shown = rawTarget != nullptr ? rawTarget : "";
        const std::optional<std::string> target = CheckLinkTarget(parts, shown, refusal);
        if (!target) return Refuse(name, refusal + " (" + Quoted(shown) + ")");
        std::string error;
        const UniqueFd folder = OpenFolder(parts, parts.size() - 1, true, error);
        if (!folder.Valid()) return Failed(name, error);
        std::string temp;
        const bool made = CreateUnderTempName(
            temp, [&](const char* candidate) { return ::symlinkat(target->c_str(), folder.Get(), candidate) == 0; });
        if (!made) return Failed(name, "cannot create the link (" + ErrnoText(errno) + ")");
        if (archive_entry_mtime_is_set(entry)) {
            const std::array<timespec, 2> times{timespec{0, UTIME_OMIT}, MtimeOf(entry)};
            ::utimensat(folder.Get(), temp.c_str(), times.data(), AT_SYMLINK_NOFOLLOW);
        }
        return Replace(folder.Get(), temp, parts.back(), name);
    }

    Outcome HardLink(const std::vector<std::string>& parts, const std::string& name, const char* rawTarget) {
        const CheckedName target = CheckEntryName(rawTarget);
        if (!target.refusal.empty()) {
            return Refuse(name, "hard link to a " + target.refusal + " (" + Quoted(rawTarget) + ")");
        }
        if (target.components.empty()) return Refuse(name, "hard link to the extraction folder");
        std::string error;
        const UniqueFd targetFolder = OpenFolder(target.components, target.components.size() - 1, false, error);
        if (!targetFolder.Valid()) return Failed(name, "hard link target: " + error);
        const std::string& targetLeaf = target.components.back();
        struct stat info {};
        if (::fstatat(targetFolder.Get(), targetLeaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return Failed(name, "its hard link target " + Quoted(rawTarget) + " was not extracted");
        }
        if (S_ISDIR(info.st_mode)) return Refuse(name, "hard link to a folder");
        const UniqueFd folder = OpenFolder(parts, parts.size() - 1, true, error);
        if (!folder.Valid()) return Failed(name, error);
        std::string temp;
        const bool made = CreateUnderTempName(temp, [&](const char* candidate) {
            return ::linkat(targetFolder.Get(), targetLeaf.c_str(), folder.Get(), candidate, 0) == 0;
        });
        if (!made) return Failed(name, "cannot create the hard link (" + ErrnoText(errno) + ")");
        return Replace(folder.Get(), temp, parts.back(), name, true);
    }

    UniqueFd root_;
    Result& result_;
    std::vector<std::string> cachedParts_;
    UniqueFd cachedFolder_;
    std::vector<std::pair<std::vector<std::string>, timespec>> folderTimes_;
    unsigned long tempCounter_ = 0;
};

}  // namespace

void InstallStopHandler() {
    gMainThread = ::pthread_self();
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

void StopStalled() {
    gStopStatus.store(static_cast<int>(ExitCode::Fatal));
    ::pthread_kill(gMainThread, SIGTERM);
}

namespace {
std::int64_t Nanoseconds(clockid_t clock) {
    timespec now{};
    if (::clock_gettime(clock, &now) != 0) return 0;
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}
}  // namespace

StallWatch::StallWatch(int limitSeconds)
    : limitSeconds_(limitSeconds),
      clock_(CLOCK_MONOTONIC),
      progress_(ProgressCount()),
      cpuNs_(0),
      wallNs_(Nanoseconds(CLOCK_MONOTONIC)) {
    // Without a CPU clock for the thread every second counts, as waiting does.
    clockid_t cpu{};
    if (::pthread_getcpuclockid(::pthread_self(), &cpu) == 0) clock_ = cpu;
    cpuNs_ = Nanoseconds(clock_);
}

bool StallWatch::Stalled() {
    const unsigned long long count = ProgressCount();
    const std::int64_t cpu = Nanoseconds(clock_);
    const std::int64_t wall = Nanoseconds(CLOCK_MONOTONIC);
    const std::int64_t computed = cpu - cpuNs_;
    const std::int64_t waited = wall - wallNs_;
    cpuNs_ = cpu;
    wallNs_ = wall;
    if (count != progress_) {
        progress_ = count;
        stillNs_ = 0;
        return false;
    }
    // Under a hundredth of the time spent computing: the thread waits.
    stillNs_ += computed * 100 < waited ? waited : computed;
    return stillNs_ >= std::int64_t{limitSeconds_} * 1'000'000'000;
}

int StallSecondsFromEnvironment(int fallback) {
    if (const char* text = std::getenv("VESTRANE_RAR_STALL_SECONDS")) {
        const int seconds = std::atoi(text);
        if (seconds > 0) return seconds;
    }
    return fallback;
}

fs::path MaskFolder(std::string_view mask) {
    std::string folder(mask);
    if (folder == "*") return ".";
    const size_t size = folder.size();
    if (size >= 2 && folder.back() == '*' && (folder[size - 2] == '/' || folder[size - 2] == '\\')) {
        folder.resize(size - 2);
        if (folder.empty()) folder = "/";
    }
    return folder;
}

CheckResult AddToArchive(const fs::path& archive, const fs::path& folder, bool deleteAdded) {
    const ScopedUtf8Locale locale;
    CheckResult result;
    std::error_code ec;
    const fs::path archivePath = fs::absolute(archive, ec);
    const std::string source = fs::absolute(folder, ec).string();
    const std::string archiveName = archive.string();

    struct stat info {};
    const fs::path archiveFolder = archivePath.parent_path();
    if (::stat(archiveFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        result.Report(ExitCode::Fatal, archiveName + ": cannot create the archive, the folder " +
                                           Quoted(archiveFolder.string()) + " does not exist");
        return result;
    }
    struct stat archiveInfo {};
    const bool exists = ::stat(archivePath.c_str(), &archiveInfo) == 0;
    if (!exists && errno != ENOENT) {
        result.Report(ExitCode::Fatal, archiveName + ": " + ErrnoText(errno));
        return result;
    }
    if (exists && !S_ISREG(archiveInfo.st_mode)) {
        result.Report(ExitCode::Fatal, archiveName + ": exists and is not an archive file");
        return result;
    }
    if (::stat(source.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        result.Report(ExitCode::NoFiles, source + ": no such folder, no files to add");
        return result;
    }

    Collector collector(result, exists ? &archiveInfo : nullptr);
    collector.Walk(source, "");
    std::vector<SourceItem> items = collector.Take();
    items.shrink_to_fit();  // held while the archive is written
    if (items.empty()) {
        result.Report(ExitCode::NoFiles, source + ": no files to add");
        return result;
    }
    std::sort(items.begin(), items.end(), [](const SourceItem& a, const SourceItem& b) { return a.name < b.name; });
    // What replaces old entries; a new archive has none to replace.
    std::set<std::string> newNames;
    if (exists)
        for (const SourceItem& item : items) newNames.insert(NameKey(item.name));

    TempArchive temp(archivePath);
    if (!temp.Valid()) {
        result.Report(ExitCode::Fatal,
                      archiveName + ": cannot create a temporary file beside it (" + ErrnoText(temp.Error()) + ")");
        return result;
    }
    ZipWriter writer(temp.Fd(), archiveName, result);
    if (writer.Ok() && exists) {
        std::string error;
        // Entries copied from an archive whose directories disagree would
        // carry what is damaged into a new archive that reads back whole.
        if (const ZipDirectory zip = ReadZipDirectory(archivePath); !zip.damage.empty()) {
            result.Report(ExitCode::Fatal, archiveName + ": the existing archive is damaged (" + zip.damage +
                                               "); it is left as it is and nothing was added");
            return result;
        }
        const ReadHandle reader = OpenReader(archivePath, error);
        if (!reader) {
            result.Report(ExitCode::Fatal, archiveName + ": the existing archive cannot be read (" + error +
                                               "); it is left as it is and nothing was added");
            return result;
        }
        writer.CopyEntries(reader.get(), newNames);
    }
    for (const SourceItem& item : items) {
        if (!writer.Ok() || !writer.AddItem(source, item)) break;
    }
    if (!writer.Close()) return result;

    const mode_t mode = exists ? (archiveInfo.st_mode & 07777) : 0644;
    if (const int error = temp.Commit(archivePath, mode); error != 0) {
        result.Report(ExitCode::Fatal, archiveName + ": cannot write the archive (" + ErrnoText(error) +
                                           "); the old archive is left as it was");
        return result;
    }
    // Only deleting needs the items now; held compactly through the read-back.
    const AddedItems added = deleteAdded ? CompactAdded(items) : AddedItems{};
    std::vector<SourceItem>().swap(items);
    newNames.clear();
    // Read back here, while the archive is fresh in the page cache, so no
    // other process has to start and read it again.
    CheckResult readBack = CheckArchive(archivePath);
    if (!readBack.Succeeded()) {
        std::string why;
        for (const std::string& message : readBack.messages) why += (why.empty() ? "" : "; ") + message;
        result.Report(ExitCode::Fatal,
                      archiveName + ": the archive written does not read back (" + why + "); the added files are kept");
        return result;
    }
    result.files = std::move(readBack.files);
    if (deleteAdded) DeleteAdded(source, added, result);
    return result;
}

CheckResult ExtractArchive(const fs::path& archive, const fs::path& destination) {
    CheckResult result;
    const std::string archiveName = archive.string();
    std::error_code ec;
    const fs::path archivePath = fs::absolute(archive, ec);
    // Nothing is made for an archive that is not there.
    struct stat info {};
    if (::stat(archivePath.c_str(), &info) != 0) {
        result.Report(ExitCode::Fatal, archiveName + ": cannot open the archive (" + ErrnoText(errno) + ")");
        return result;
    }
    fs::create_directories(destination, ec);
    // The extraction folder's own path may pass through links (the caller
    // chose it); only what lies below it is guarded.
    UniqueFd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.Valid()) {
        result.Report(ExitCode::Fatal,
                      destination.string() + ": cannot open the destination folder (" + ErrnoText(errno) + ")");
        return result;
    }
    Destination target(std::move(root), result);
    ReadArchive(archivePath, &target, result);
    target.ApplyFolderTimes();
    return result;
}

}  // namespace vestrane::archiver
