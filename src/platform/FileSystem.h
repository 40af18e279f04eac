#pragma once

#include <QSet>
#include <QByteArrayView>
#include <QString>

#include <QtGlobal>
#include <functional>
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
class FileSystem {
public:
    virtual ~FileSystem() = default;

    /// Type and size of the entry itself (a link is reported as Symlink).
    virtual EntryInfo Stat(const QString& path) = 0;
    /// The entries of a folder without "." and "..", in no particular order.
    /// False when the folder cannot be listed.
    virtual bool List(const QString& folder, std::vector<DirEntry>& entries) = 0;
    /// Removes a file or a link (never what a link points to).
    virtual bool RemoveFile(const QString& path) = 0;
    /// Removes an empty folder.
    virtual bool RemoveDirectory(const QString& path) = 0;
    /// Removes a file, a link, or a folder with everything in it, never
    /// following a link out of it. False when nothing was there or anything
    /// could not be removed.
    virtual bool RemoveTree(const QString& path) = 0;
    /// Creates a folder with all missing parents; true when it exists after.
    virtual bool MakePath(const QString& folder) = 0;
    /// Copies a file's bytes and modification time, replacing `to` as a whole
    /// (a link at `to` is replaced, not followed); on failure `to` is as it was.
    virtual bool CopyFile(const QString& from, const QString& to) = 0;
    /// Gives the file `from` (a link followed) the second name `to`, which
    /// must not exist, where the file system allows; otherwise copies it.
    /// For read-only staging: whatever writes to `to` writes to `from`.
    virtual bool LinkOrCopyFile(const QString& from, const QString& to) = 0;
    /// The path with every link resolved; empty when it does not exist.
    virtual QString CanonicalPath(const QString& path) = 0;
    /// Reads a file (a link followed) from start to end, handing each piece
    /// to `sink`. False when it cannot be opened or read to its end.
    virtual bool ReadFile(const QString& path, const std::function<void(QByteArrayView)>& sink) = 0;
};

/// The disk.
class RealFileSystem final : public FileSystem {
public:
    EntryInfo Stat(const QString& path) override;
    bool List(const QString& folder, std::vector<DirEntry>& entries) override;
    bool RemoveFile(const QString& path) override;
    bool RemoveDirectory(const QString& path) override;
    bool RemoveTree(const QString& path) override;
    bool MakePath(const QString& folder) override;
    bool CopyFile(const QString& from, const QString& to) override;
    bool LinkOrCopyFile(const QString& from, const QString& to) override;
    QString CanonicalPath(const QString& path) override;
    bool ReadFile(const QString& path, const std::function<void(QByteArrayView)>& sink) override;
};

/// Forwards every call to another file system; override what you watch.
class FileSystemDecorator : public FileSystem {
public:
    explicit FileSystemDecorator(FileSystem& inner) : inner_(inner) {}

    EntryInfo Stat(const QString& path) override { return inner_.Stat(path); }
    bool List(const QString& folder, std::vector<DirEntry>& entries) override { return inner_.List(folder, entries); }
    bool RemoveFile(const QString& path) override { return inner_.RemoveFile(path); }
    bool RemoveDirectory(const QString& path) override { return inner_.RemoveDirectory(path); }
    bool RemoveTree(const QString& path) override { return inner_.RemoveTree(path); }
    bool MakePath(const QString& folder) override { return inner_.MakePath(folder); }
    bool CopyFile(const QString& from, const QString& to) override { return inner_.CopyFile(from, to); }
    bool LinkOrCopyFile(const QString& from, const QString& to) override { return inner_.LinkOrCopyFile(from, to); }
    QString CanonicalPath(const QString& path) override { return inner_.CanonicalPath(path); }
    bool ReadFile(const QString& path, const std::function<void(QByteArrayView)>& sink) override {
        return inner_.ReadFile(path, sink);
    }

protected:
    FileSystem& inner_;
};

/// The entries of a folder sorted by name without regard to case (ties in
/// exact order), as the firmware's home file systems return them, so results
/// come out the same on every machine. Empty when the folder cannot be listed.
std::vector<DirEntry> SortedListing(FileSystem& fs, const QString& folder);

/// Sorts entries as SortedListing does.
void SortEntries(std::vector<DirEntry>& entries);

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

    EntryInfo Stat(const QString& path) override;
    bool List(const QString& folder, std::vector<DirEntry>& entries) override;
    bool RemoveFile(const QString& path) override;
    bool RemoveDirectory(const QString& path) override;
    bool RemoveTree(const QString& path) override;
    bool MakePath(const QString& folder) override;
    bool CopyFile(const QString& from, const QString& to) override;
    bool LinkOrCopyFile(const QString& from, const QString& to) override;
    bool ReadFile(const QString& path, const std::function<void(QByteArrayView)>& sink) override;

private:
    bool IsRemoved(const QString& path) const;

    QSet<QString> removed_;
};

}  // namespace vestrane
