// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystem.h"

#include "platform/WriteAll.h"

#include "platform/NameCase.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vestrane {
namespace {

// Maps an lstat mode to the listing's types; pipes, devices and sockets all become Other.
EntryType TypeOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryType::File;
    if (S_ISDIR(mode)) return EntryType::Directory;
    if (S_ISLNK(mode)) return EntryType::Symlink;
    return EntryType::Other;
}

// Wraps the current errno, so it must be called before any other call can change errno.
std::error_code LastError() { return {errno, std::generic_category()}; }

// Names as the locale spells them; plain ASCII, nearly every name of a
// firmware, takes the direct widening instead of the locale's decoder.
QString DecodeName(const char* name) {
    std::size_t length = 0;
    bool ascii = true;
    // One pass finds both the length and whether every byte is below 0x80. For such names, Latin-1
    // widening gives the same text the locale would.
    for (; name[length] != '\0'; ++length) ascii = ascii && static_cast<unsigned char>(name[length]) < 0x80;
    const auto size = static_cast<qsizetype>(length);
    return ascii ? QString::fromLatin1(name, size) : QFile::decodeName(QByteArray(name, size));
}

// Encoded the same way as for the POSIX calls here, so std::filesystem receives the same bytes as
// the other methods.
std::filesystem::path StdPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A new file with a short name of fixed length in the folder of `target`,
// put in place of `target` by Commit and removed otherwise.
class TempSibling {
public:
    // With no slash in target, the temporary lands in the current folder, as a bare name does.
    // mkostemp fills in the six X and creates the file for its owner only; callers set the final
    // mode with fchmod before Commit.
    explicit TempSibling(const QByteArray& target) : target_(target) {
        const qsizetype slash = target.lastIndexOf('/');
        path_ = (slash < 0 ? QByteArray() : target.left(slash + 1)) + ".vst-XXXXXX";
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
        if (fd_ < 0) error_ = errno;
        created_ = fd_ >= 0;
    }
    TempSibling(const TempSibling&) = delete;
    TempSibling& operator=(const TempSibling&) = delete;
    // Closes a descriptor not yet handed to Commit and removes the temporary unless it was renamed
    // into place.
    ~TempSibling() {
        if (fd_ >= 0) ::close(fd_);
        if (created_ && !committed_) ::unlink(path_.constData());
    }

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    int Error() const { return error_; }

    // Takes the descriptor first, so the destructor never closes it again. The data is synced
    // before the rename, so target holds either its old content or the complete new one. After any
    // failed step committed_ stays false, and the destructor removes the temporary.
    bool Commit() {
        const int fd = std::exchange(fd_, -1);
        if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(path_.constData(), target_.constData()) != 0) {
            error_ = errno;
            return false;
        }
        committed_ = true;
        return true;
    }

private:
    QByteArray target_;
    QByteArray path_;
    int fd_ = -1;
    int error_ = 0;
    bool created_ = false;
    bool committed_ = false;
};

}  // namespace

// Uses lstat, so a link is reported as a Symlink rather than as what it points to. A missing path,
// including one running through a file, gives an empty result with no error. The size is kept only
// for regular files.
EntryInfo RealFileSystem::Stat(const QString& path, std::error_code& error) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        error = LastError();
        if (IsMissing(error)) error.clear();
        return {};
    }
    error.clear();
    const EntryType type = TypeOfMode(info.st_mode);
    return {type, type == EntryType::File ? static_cast<qint64>(info.st_size) : 0};
}

// Appends to entries without clearing them and skips . and .. entries. If reading fails partway,
// the entries already found stay in the vector, and the call returns false with the error set.
bool RealFileSystem::List(const QString& folder, std::vector<DirEntry>& entries, std::error_code& error) {
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (dir == nullptr) {
        error = LastError();
        return false;
    }
    error.clear();
    for (;;) {
        // readdir tells the end of the folder from a failure only by errno.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) error = LastError();
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        EntryType type = EntryType::Other;
        // d_type spares a stat per entry on file systems that fill it in.
        switch (entry->d_type) {
            case DT_REG: type = EntryType::File; break;
            case DT_DIR: type = EntryType::Directory; break;
            case DT_LNK: type = EntryType::Symlink; break;
            case DT_UNKNOWN: {
                // Some file systems leave the type out of the listing.
                struct stat info {};
                const QByteArray full = encoded + '/' + name;
                if (::lstat(full.constData(), &info) == 0) {
                    type = TypeOfMode(info.st_mode);
                } else if (IsMissing(LastError())) {
                    continue;  // gone since the listing was read
                } else {
                    // Any other lstat failure stops the listing at this entry.
                    error = LastError();
                }
                break;
            }
            default: break;
        }
        if (error) break;
        entries.push_back({DecodeName(name), type});
    }
    ::closedir(dir);
    return !error;
}

bool RealFileSystem::RemoveFile(const QString& path, std::error_code& error) {
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        error = LastError();
        return false;
    }
    error.clear();
    return true;
}

bool RealFileSystem::RemoveDirectory(const QString& path, std::error_code& error) {
    if (::rmdir(QFile::encodeName(path).constData()) != 0) {
        error = LastError();
        return false;
    }
    error.clear();
    return true;
}

bool RealFileSystem::RemoveTree(const QString& path, std::error_code& error) {
    // remove_all removes a link itself and never descends through one.
    const auto removed = std::filesystem::remove_all(StdPath(path), error);
    // remove_all returns the count removed, or -1 on failure. A missing path gives 0 with no
    // error, so this returns false with the error still clear.
    return !error && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

// create_directories reports no error when the folder already exists. The is_directory check then
// makes success mean that a folder stands at the path now; a path that exists but is not a folder
// fails, with not_a_directory if no earlier error was set.
bool RealFileSystem::MakePath(const QString& folder, std::error_code& error) {
    std::filesystem::create_directories(StdPath(folder), error);
    if (error) return false;
    if (std::filesystem::is_directory(StdPath(folder), error)) return true;
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return false;
}

bool RealFileSystem::CopyFile(const QString& from, const QString& to, std::error_code& error) {
    // Into a temporary name beside `to`, renamed over it when complete: a
    // failed copy leaves the old file whole, and a link or another hard link
    // at `to` is replaced, never written through. The name is short and of
    // fixed length, so it fits wherever `to` fits.
    const int source = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        error = LastError();
        return false;
    }
    struct stat info {};
    TempSibling temp(QFile::encodeName(to));
    // A source that cannot be examined with fstat, or is not a regular file, gets io_error. A
    // temporary that could not be made passes on the errno from mkostemp. From here on, done also
    // tracks the copy's progress.
    bool done = ::fstat(source, &info) == 0 && S_ISREG(info.st_mode) && temp.Valid();
    if (!done)
        error = temp.Valid() ? std::make_error_code(std::errc::io_error)
                             : std::error_code(temp.Error(), std::generic_category());
    std::vector<char> buffer(done ? 64 * 1024 : 0);
    // Reads in 64 KiB pieces until end of file and retries an interrupted read. No buffer is
    // allocated when the copy has already failed.
    while (done) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = LastError();
            done = false;
            break;
        }
        done = WriteAll(temp.Fd(), buffer.data(), static_cast<size_t>(got));
        if (!done) error = LastError();
    }
    ::close(source);
    if (done) {
        // Leaves the access time as it is and copies the source's modification time; the copy
        // still counts as done if setting the time fails.
        const std::array<timespec, 2> times{timespec{0, UTIME_OMIT}, info.st_mtim};
        ::futimens(temp.Fd(), times.data());
        // Masking with 07777 keeps the permission bits plus setuid, setgid and sticky. The mode is
        // set before the rename, so the file never appears under `to` with the temporary's
        // owner-only mode.
        if (::fchmod(temp.Fd(), info.st_mode & 07777) != 0) {
            error = LastError();
            done = false;
        } else if (!temp.Commit()) {
            error = std::error_code(temp.Error(), std::generic_category());
            done = false;
        }
    }
    // error is not cleared on entry; this makes a successful copy return with no error.
    if (done) error.clear();
    return done;
}

// AT_SYMLINK_FOLLOW links the file a link at `from` points to. linkat fails when `to` already
// exists or lies on another file system; the copy then replaces `to` whole, so both cases end with
// `to` holding the source's bytes.
bool RealFileSystem::LinkOrCopyFile(const QString& from, const QString& to, std::error_code& error) {
    // A second name costs no copy of the bytes (and no delete of them later).
    if (::linkat(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                 AT_SYMLINK_FOLLOW) == 0) {
        error.clear();
        return true;
    }
    return CopyFile(from, to, error);
}

// Both names on one file system take a plain rename. Only EXDEV, the cross-device case, falls back
// to copy and unlink; any other rename failure is returned as it is.
bool RealFileSystem::MoveFile(const QString& from, const QString& to, std::error_code& error) {
    const QByteArray source = QFile::encodeName(from);
    if (::rename(source.constData(), QFile::encodeName(to).constData()) == 0) {
        error.clear();
        return true;
    }
    if (errno != EXDEV) {
        error = LastError();
        return false;
    }
    if (!CopyFile(from, to, error)) return false;
    ::unlink(source.constData());  // `to` is whole; a copy left behind harms nothing
    error.clear();
    return true;
}

// realpath resolves every link, . and .., and allocates its result, which is freed below. A
// missing path gives an empty string with no error, as Stat does.
QString RealFileSystem::CanonicalPath(const QString& path, std::error_code& error) {
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (resolved == nullptr) {
        error = LastError();
        if (IsMissing(error)) error.clear();
        return {};
    }
    error.clear();
    const QString canonical = QFile::decodeName(resolved);
    ::free(resolved);
    return canonical;
}

// On failure, the pieces already gathered are dropped, so bytes holds either the whole file or
// nothing.
bool ReadWholeFile(FileSystem& fs, const QString& path, qint64 limit, QByteArray& bytes, std::error_code& error) {
    bytes.clear();
    if (fs.ReadFile(
            path, limit, [&bytes](QByteArrayView piece) { bytes.append(piece); }, error))
        return true;
    bytes.clear();
    return false;
}

// ENOTDIR counts as well, because a path through a regular file, such as a/file/b, cannot exist.
bool IsMissing(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

// Example: the path a/b with ENOENT gives the path with native separators, then ": ", then the
// system's message in the local encoding.
QString FailureText(const QString& path, const std::error_code& error) {
    return QDir::toNativeSeparators(path) + QStringLiteral(": ") + QString::fromLocal8Bit(error.message());
}

// The limit is checked twice: first against the size fstat reports, then against the bytes
// actually read, because the file may grow. Pieces of up to 256 KiB reach the sink as they are
// read; pieces handed over before the limit was passed are not taken back.
bool RealFileSystem::ReadFile(const QString& path, qint64 limit, const std::function<void(QByteArrayView)>& sink,
                              std::error_code& error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = LastError();
        return false;
    }
    error.clear();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = LastError();
    } else if (info.st_size > limit) {
        error = std::make_error_code(std::errc::file_too_large);
    }
    // An error from fstat or from the size check leaves the buffer empty and skips the loop.
    QByteArray buffer(error ? 0 : 256 * 1024, Qt::Uninitialized);
    for (qint64 done = 0; !error;) {
        const ssize_t got = ::read(fd, buffer.data(), static_cast<size_t>(buffer.size()));
        if (got < 0) {
            if (errno == EINTR) continue;
            error = LastError();
            break;
        }
        if (got == 0) break;
        done += got;
        if (done > limit) {
            error = std::make_error_code(std::errc::file_too_large);
            break;
        }
        sink(QByteArrayView(buffer.constData(), static_cast<qsizetype>(got)));
    }
    ::close(fd);
    return !error;
}

void SortEntries(std::vector<DirEntry>& entries) {
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return FileNameLess(a.name, b.name); });
}

// When the listing fails, the partial entries are dropped, so the result is empty and error is
// set.
std::vector<DirEntry> SortedListing(FileSystem& fs, const QString& folder, std::error_code& error) {
    std::vector<DirEntry> entries;
    if (!fs.List(folder, entries, error)) entries.clear();
    SortEntries(entries);
    return entries;
}

// Writes through a temporary beside path that replaces it in one rename, so a failed write leaves
// the old file whole. reason gets the system's message for whichever step failed.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString& reason) {
    const QByteArray target = QFile::encodeName(path);
    TempSibling temp(target);
    if (!temp.Valid()) {
        reason = QString::fromLocal8Bit(std::strerror(temp.Error()));
        return false;
    }
    // The permissions of the file replaced (not of what a link there points
    // to); a new file gets the usual ones for a document.
    struct stat old {};
    mode_t mode = 0666;
    if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and put back at once. Example: a
        // umask of 022 gives 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (!WriteAll(temp.Fd(), bytes.constData(), static_cast<size_t>(bytes.size())) || ::fchmod(temp.Fd(), mode) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!temp.Commit()) {
        reason = QString::fromLocal8Bit(std::strerror(temp.Error()));
        return false;
    }
    return true;
}

namespace {

QString KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISCHR(mode)) return QStringLiteral("a character device");
    if (S_ISBLK(mode)) return QStringLiteral("a block device");
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("no ordinary file");
}

// Counts whole MiB, rounded down: a limit of 16 MiB plus 1 byte shows as 16 MiB.
QString MegabytesText(qint64 limit) { return QStringLiteral("%1 MiB").arg(limit >> 20); }

}  // namespace

// Returns None with bytes holding the file, or a problem with bytes empty and reason set to a
// short text. Only ENOENT at open counts as Missing; any other open failure is Failed.
ReadProblem ReadRegularFile(const QString& path, qint64 limit, QByteArray& bytes, QString& reason) {
    bytes.clear();
    const QByteArray encoded = QFile::encodeName(path);
    // Non-blocking, so that opening a named pipe never waits for a writer;
    // what was opened is checked, not what the name led to a moment before.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        reason = QString::fromLocal8Bit(std::strerror(error));
        return error == ENOENT ? ReadProblem::Missing : ReadProblem::Failed;
    }
    // Closes the descriptor on every return after a successful open.
    const auto finish = [fd](ReadProblem problem) {
        ::close(fd);
        return problem;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return finish(ReadProblem::Failed);
    }
    // A link to a regular file passes, because open followed it.
    if (!S_ISREG(info.st_mode)) {
        reason = QStringLiteral("not a regular file but %1").arg(KindOf(info.st_mode));
        return finish(ReadProblem::NotRegular);
    }
    if (info.st_size > limit) {
        reason = QStringLiteral("larger than %1").arg(MegabytesText(limit));
        return finish(ReadProblem::TooLarge);
    }
    // The file may grow while it is read: never past the limit.
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qint64 done = 0;
    while (true) {
        // The buffer grows only when full, by at most 64 KiB and never past limit + 1 bytes;
        // reading one byte beyond the limit is how growth past it is noticed. Example: with a
        // limit of 100, a 100-byte file fills the buffer, which grows to 101; the next read
        // returns 0, and the result is 100 bytes.
        if (done == bytes.size()) {
            // Reached only with a full buffer of limit + 1 bytes, so reading stops at once.
            if (done > limit) break;
            bytes.resize(static_cast<qsizetype>(std::min(limit + 1, done + 65536)));
        }
        const ssize_t got = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
            bytes.clear();
            return finish(ReadProblem::Failed);
        }
        if (got == 0) break;
        done += got;
    }
    if (done > limit) {
        bytes.clear();
        reason = QStringLiteral("larger than %1").arg(MegabytesText(limit));
        return finish(ReadProblem::TooLarge);
    }
    bytes.resize(static_cast<qsizetype>(done));
    return finish(ReadProblem::None);
}

// The error is dropped. The result is true only when the removal succeeded and removed at least
// one entry.
bool DeleteSilently(const QString& path) {
    RealFileSystem fs;
    std::error_code error;
    return fs.RemoveTree(path, error);
}

}  // namespace vestrane

namespace vestrane {

// Checks the path and each of its parents, so removing a folder hides everything below it.
// Example: a/b/c tests a/b/c, then a/b, then a. The search stops before the root of an absolute
// path and after the first component of a relative one.
bool DryRunFileSystem::IsRemoved(const QString& path) const {
    if (removed_.isEmpty()) return false;
    QString current = path;
    while (!current.isEmpty()) {
        if (removed_.contains(current)) return true;
        const qsizetype slash = current.lastIndexOf(u'/');
        if (slash <= 0) break;
        current.truncate(slash);
    }
    return false;
}

// A removed path looks missing, giving an empty result with no error, as the real Stat gives for a
// missing path.
EntryInfo DryRunFileSystem::Stat(const QString& path, std::error_code& error) {
    if (!IsRemoved(path)) return inner_.Stat(path, error);
    error.clear();
    return {};
}

// Leaves out entries whose own path was removed; removals further down are caught when that folder
// is listed. Like the real List, it appends to entries and passes on the inner result.
bool DryRunFileSystem::List(const QString& folder, std::vector<DirEntry>& entries, std::error_code& error) {
    if (IsRemoved(folder)) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    std::vector<DirEntry> all;
    const bool listed = inner_.List(folder, all, error);
    for (DirEntry& entry : all) {
        if (!removed_.contains(folder + u'/' + entry.name)) entries.push_back(std::move(entry));
    }
    return listed;
}

// A dry removal changes nothing on disk: it checks what the real removal would refuse, then
// records the path. Symlinks and other non-folders count as files.
bool DryRunFileSystem::RemoveFile(const QString& path, std::error_code& error) {
    const EntryType type = Stat(path, error).type;
    if (error) return false;
    if (type == EntryType::Missing || type == EntryType::Directory) {
        error = std::make_error_code(type == EntryType::Missing ? std::errc::no_such_file_or_directory
                                                                : std::errc::is_a_directory);
        return false;
    }
    removed_.insert(path);
    return true;
}

// The folder is listed through this class, so a folder whose entries were all dry-removed counts
// as empty.
bool DryRunFileSystem::RemoveDirectory(const QString& path, std::error_code& error) {
    const EntryType type = Stat(path, error).type;
    if (error) return false;
    if (type != EntryType::Directory) {
        error = std::make_error_code(type == EntryType::Missing ? std::errc::no_such_file_or_directory
                                                                : std::errc::not_a_directory);
        return false;
    }
    std::vector<DirEntry> entries;
    if (!List(path, entries, error)) return false;
    if (!entries.empty()) {
        error = std::make_error_code(std::errc::directory_not_empty);
        return false;
    }
    removed_.insert(path);
    return true;
}

// Only existence is checked. A path that is already missing, or one Stat could not examine,
// returns false with whatever error Stat left.
bool DryRunFileSystem::RemoveTree(const QString& path, std::error_code& error) {
    if (Stat(path, error).type == EntryType::Missing) return false;
    removed_.insert(path);
    return true;
}

namespace {

// Every method that would create or change content fails with read_only_file_system, so a dry run
// writes nothing.
bool Refused(std::error_code& error) {
    error = std::make_error_code(std::errc::read_only_file_system);
    return false;
}

}  // namespace

bool DryRunFileSystem::MakePath(const QString&, std::error_code& error) { return Refused(error); }
bool DryRunFileSystem::CopyFile(const QString&, const QString&, std::error_code& error) { return Refused(error); }
bool DryRunFileSystem::MoveFile(const QString&, const QString&, std::error_code& error) { return Refused(error); }
bool DryRunFileSystem::LinkOrCopyFile(const QString&, const QString&, std::error_code& error) { return Refused(error); }

bool DryRunFileSystem::ReadFile(const QString& path, qint64 limit, const std::function<void(QByteArrayView)>& sink,
                                std::error_code& error) {
    if (!IsRemoved(path)) return inner_.ReadFile(path, limit, sink, error);
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
}

}  // namespace vestrane
