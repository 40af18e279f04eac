// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <QtGlobal>
#include <functional>
#include <limits>
#include <system_error>
#include <vector>

namespace vestrane {

enum class EntryType { Missing, File, Directory, Symlink, Other };

struct EntryInfo {
    EntryType type = EntryType::Missing;
    qint64 size = 0;  ///< bytes, for files; 0 otherwise
};

struct DirEntry {
    QString name;
    EntryType type = EntryType::Missing;
};

/// The small set of file-system calls through which the engine reaches the
/// firmware and the program folder. Paths are native. Nothing here follows a
/// symbolic link unless it says so. Tests and benchmarks wrap it (see
/// FileSystemDecorator) to fail on chosen paths or to count calls.
///
/// Every call keeps the operating system's reason for a failure in `error`
/// (as std::filesystem's non-throwing calls do) and clears it on success, so
/// a caller can tell "there is no such file" (IsMissing) from "could not
/// look" (any other error), and name the reason (FailureText).
class FileSystem {
public:
    virtual ~FileSystem() = default;

    /// Type and size of the entry itself (a link is reported as Symlink).
    /// Missing with `error` clear when nothing is there (ENOENT, ENOTDIR);
    /// Missing with `error` set when the entry could not be looked at.
    virtual EntryInfo Stat(const QString& path, std::error_code& error) = 0;
    /// The entries of a folder without "." and "..", in no particular order.
    /// False with `error` when the folder cannot be listed (IsMissing tells a
    /// missing folder) or the listing was cut short; `entries` then holds
    /// what was read and must not be taken for the whole folder.
    virtual bool List(const QString& folder, std::vector<DirEntry>& entries, std::error_code& error) = 0;
    /// Removes a file or a link (never what a link points to).
    virtual bool RemoveFile(const QString& path, std::error_code& error) = 0;
    /// Removes an empty folder.
    virtual bool RemoveDirectory(const QString& path, std::error_code& error) = 0;
    /// Removes a file, a link, or a folder with everything in it, never
    /// following a link out of it. False with `error` clear when nothing was
    /// there; false with `error` set when anything could not be removed.
    virtual bool RemoveTree(const QString& path, std::error_code& error) = 0;
    /// Creates a folder with all missing parents; true when it exists after.
    virtual bool MakePath(const QString& folder, std::error_code& error) = 0;
    /// Copies a file's bytes and modification time, replacing `to` as a whole
    /// (a link at `to` is replaced, not followed); on failure `to` is as it was.
    virtual bool CopyFile(const QString& from, const QString& to, std::error_code& error) = 0;
    /// Gives the file `from` (a link followed) the second name `to`, which
    /// must not exist, where the file system allows; otherwise copies it.
    /// For read-only staging: whatever writes to `to` writes to `from`.
    virtual bool LinkOrCopyFile(const QString& from, const QString& to, std::error_code& error) = 0;
    /// Moves the file `from` to `to` in one step, replacing `to` as a whole
    /// (a link there is replaced, not followed), so nothing half-written is
    /// ever seen at `to`. Across file systems it copies as CopyFile does,
    /// then removes `from`.
    virtual bool MoveFile(const QString& from, const QString& to, std::error_code& error) = 0;
    /// The path with every link resolved. Empty with `error` clear when it
    /// (or what a link on the way points to) does not exist; empty with
    /// `error` set when it could not be resolved.
    virtual QString CanonicalPath(const QString& path, std::error_code& error) = 0;
    /// Reads a file (a link followed) from start to end, handing each piece
    /// to `sink`. False with `error` when it cannot be opened or read to its
    /// end. A file larger than `limit` bytes, as the opened file says (not
    /// the name, which may be a link), is refused with EFBIG before any of it
    /// is read, and so is one that grows past `limit` while it is read.
    virtual bool ReadFile(const QString& path, qint64 limit, const std::function<void(QByteArrayView)>& sink,
                          std::error_code& error) = 0;
};

/// The `limit` of FileSystem::ReadFile for a file read whatever its size.
inline constexpr qint64 kAnySize = std::numeric_limits<qint64>::max();

/// The whole of a file of at most `limit` bytes in `bytes`, through
/// FileSystem::ReadFile (EFBIG, unread, for a larger one). On failure
/// `bytes` is empty and `error` says why.
bool ReadWholeFile(FileSystem& fs, const QString& path, qint64 limit, QByteArray& bytes, std::error_code& error);

/// "There is no such file": the only failures that mean missing. A folder
/// that cannot be read, or any other failure, is an error.
bool IsMissing(const std::error_code& error);

/// "<path>: <reason>", the text every failure of a call above reaches the
/// user with; the path in native spelling.
QString FailureText(const QString& path, const std::error_code& error);

/// The disk.
class RealFileSystem final : public FileSystem {
public:
    EntryInfo Stat(const QString& path, std::error_code& error) override;
    bool List(const QString& folder, std::vector<DirEntry>& entries, std::error_code& error) override;
    bool RemoveFile(const QString& path, std::error_code& error) override;
    bool RemoveDirectory(const QString& path, std::error_code& error) override;
    bool RemoveTree(const QString& path, std::error_code& error) override;
    bool MakePath(const QString& folder, std::error_code& error) override;
    bool CopyFile(const QString& from, const QString& to, std::error_code& error) override;
    bool LinkOrCopyFile(const QString& from, const QString& to, std::error_code& error) override;
    bool MoveFile(const QString& from, const QString& to, std::error_code& error) override;
    QString CanonicalPath(const QString& path, std::error_code& error) override;
    bool ReadFile(const QString& path, qint64 limit, const std::function<void(QByteArrayView)>& sink,
                  std::error_code& error) override;
};

/// Forwards every call to another file system; override what you watch.
class FileSystemDecorator : public FileSystem {
public:
    explicit FileSystemDecorator(FileSystem& inner) : inner_(inner) {}

    EntryInfo Stat(const QString& path, std::error_code& error) override { return inner_.Stat(path, error); }
    bool List(const QString& folder, std::vector<DirEntry>& entries, std::error_code& error) override {
        return inner_.List(folder, entries, error);
    }
    bool RemoveFile(const QString& path, std::error_code& error) override { return inner_.RemoveFile(path, error); }
    bool RemoveDirectory(const QString& path, std::error_code& error) override {
        return inner_.RemoveDirectory(path, error);
    }
    bool RemoveTree(const QString& path, std::error_code& error) override { return inner_.RemoveTree(path, error); }
    bool MakePath(const QString& folder, std::error_code& error) override { return inner_.MakePath(folder, error); }
    bool CopyFile(const QString& from, const QString& to, std::error_code& error) override {
        return inner_.CopyFile(from, to, error);
    }
    bool LinkOrCopyFile(const QString& from, const QString& to, std::error_code& error) override {
        return inner_.LinkOrCopyFile(from, to, error);
    }
    bool MoveFile(const QString& from, const QString& to, std::error_code& error) override {
        return inner_.MoveFile(from, to, error);
    }
    QString CanonicalPath(const QString& path, std::error_code& error) override {
        return inner_.CanonicalPath(path, error);
    }
    bool ReadFile(const QString& path, qint64 limit, const std::function<void(QByteArrayView)>& sink,
                  std::error_code& error) override {
        return inner_.ReadFile(path, limit, sink, error);
    }

protected:
    FileSystem& inner_;
};

/// The entries of a folder in the order the firmware's home file systems
/// return them (FileNameLess: by upper-cased code units), so results come out
/// the same on every machine. Empty with `error` set when the folder
/// cannot be listed whole.
std::vector<DirEntry> SortedListing(FileSystem& fs, const QString& folder, std::error_code& error);

/// Sorts entries as SortedListing does.
void SortEntries(std::vector<DirEntry>& entries);

/// Writes `bytes` as the whole file `path` on the disk: into a temporary file
/// with a short name beside it, flushed, then renamed over `path`, so the old
/// file stays whole on failure and a link at `path` is replaced by the new
/// file, never written through. An existing file's permissions are kept.
/// False with `reason` set on failure.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString& reason);

/// How much a settings or language file may hold: far more than any real
/// one, little enough to read whole.
inline constexpr qint64 kIniFileLimit = qint64{16} << 20;
/// How much a list file may hold.
inline constexpr qint64 kListFileLimit = qint64{64} << 20;

/// Why a file that is read whole could not be read.
enum class ReadProblem { None, Missing, NotRegular, TooLarge, Failed };

/// Reads the whole of `path` (a link followed) when it is a regular file of
/// at most `limit` bytes. A named pipe, a device (a link to /dev/zero), a
/// folder or a socket is never read nor waited on. On failure `bytes` is
/// empty and `reason` names the cause ("not a regular file but a named
/// pipe", "larger than 16 MiB", the system's reason).
ReadProblem ReadRegularFile(const QString& path, qint64 limit, QByteArray& bytes, QString& reason);

/// Removes a file or a folder with everything in it, silently, on the disk.
/// True on success; false when nothing was there or something stayed.
bool DeleteSilently(const QString& path);

}  // namespace vestrane

namespace vestrane {

/// A file system that pretends: removals are recorded, not made, and every
/// later call sees the tree as if they had been made. Writes are refused.
/// Commands run on it to tell what they would do.
class DryRunFileSystem final : public FileSystemDecorator {
public:
    using FileSystemDecorator::FileSystemDecorator;

    EntryInfo Stat(const QString& path, std::error_code& error) override;
    bool List(const QString& folder, std::vector<DirEntry>& entries, std::error_code& error) override;
    bool RemoveFile(const QString& path, std::error_code& error) override;
    bool RemoveDirectory(const QString& path, std::error_code& error) override;
    bool RemoveTree(const QString& path, std::error_code& error) override;
    bool MakePath(const QString& folder, std::error_code& error) override;
    bool CopyFile(const QString& from, const QString& to, std::error_code& error) override;
    bool LinkOrCopyFile(const QString& from, const QString& to, std::error_code& error) override;
    bool MoveFile(const QString& from, const QString& to, std::error_code& error) override;
    bool ReadFile(const QString& path, qint64 limit, const std::function<void(QByteArrayView)>& sink,
                  std::error_code& error) override;

private:
    bool IsRemoved(const QString& path) const;

    QSet<QString> removed_;
};

}  // namespace vestrane
