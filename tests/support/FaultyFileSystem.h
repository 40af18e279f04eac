// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileSystem.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <mutex>
#include <system_error>
#include <vector>

namespace vestrane::test {

/// The calls of FileSystem, to choose which one fails or to count them.
enum class FsCall {
    Stat,
    List,
    RemoveFile,
    RemoveDirectory,
    RemoveTree,
    MakePath,
    CopyFile,
    LinkOrCopyFile,
    MoveFile,
    CanonicalPath,
    ReadFile
};

/// The one fault-injecting file system of the tests: forwards to the disk
/// (or another file system), fails chosen calls on chosen paths with a
/// chosen operating-system reason, cuts listings short, counts every call
/// and records what was removed. A folder made unreadable here stands in for
/// the permissions a test running as root cannot take away.
///
/// A pattern matches a path that equals it or ends in "/" + pattern, so
/// "a.exe" matches ".../sys/bin/a.exe" and "bin/a.exe" matches it too. For
/// CopyFile, LinkOrCopyFile and MoveFile the target is matched.
///
/// Calls may come from several threads at once (a window's background work
/// beside a command); the faults are set up before the first call.
class FaultyFileSystem final : public FileSystemDecorator {
public:
    FaultyFileSystem();
    explicit FaultyFileSystem(FileSystem& inner);

    /// Every later `call` on a matching path fails with `reason`.
    FaultyFileSystem& Fail(FsCall call, const QString& pattern, std::errc reason);
    /// A folder that cannot be read: List fails, Stat and CanonicalPath of
    /// what lies inside fail (no search permission), the folder itself stays
    /// visible.
    FaultyFileSystem& Lock(const QString& pattern, std::errc reason = std::errc::permission_denied);
    /// A listing of a matching folder yields its first `kept` entries, then
    /// fails with `reason`, as an I/O error in the middle of a folder does.
    FaultyFileSystem& CutListing(const QString& pattern, size_t kept, std::errc reason = std::errc::io_error);

    /// Called with every call before it is made, to log it beside other events.
    FaultyFileSystem& Watch(std::function<void(FsCall call, const QString& path)> watcher);

    int Calls(FsCall call) const;
    int TotalCalls() const;
    /// Paths removed through RemoveFile, RemoveDirectory or RemoveTree, in order.
    QStringList Removed() const;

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

private:
    struct Fault {
        FsCall call;
        QString pattern;
        std::errc reason;
        bool inside;  // matches what lies inside the pattern's folder, not the folder
    };
    struct Cut {
        QString pattern;
        size_t kept;
        std::errc reason;
    };

    /// Counts the call; true with `error` set when a fault matches.
    bool Faulted(FsCall call, const QString& path, std::error_code& error);

    std::vector<Fault> faults_;
    std::vector<Cut> cuts_;
    std::function<void(FsCall, const QString&)> watcher_;
    /// Records a removal that was made.
    void NoteRemoved(const QString& path);

    mutable std::mutex mutex_;  // guards the counts and the record
    std::array<int, 11> calls_{};
    QStringList removed_;
};

}  // namespace vestrane::test
