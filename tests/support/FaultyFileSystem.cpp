// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FaultyFileSystem.h"

namespace vestrane::test {
namespace {

// A pattern matches either the whole path or its trailing components after a slash. For example,
// "a/b" matches "/x/a/b" but not "/x/ca/b".
bool Matches(const QString& path, const QString& pattern) { return path == pattern || path.endsWith(u'/' + pattern); }

// Whether `path` lies inside a folder the pattern matches.
bool LiesInside(const QString& path, const QString& pattern) {
    // Tests every proper ancestor of the path, from the nearest outward. For "/p/a/b" the slashes
    // are at 4 and 2, giving "/p/a" then "/p". The loop stops at slash 0, so the root is never
    // tested, and a path with no slash has no ancestor.
    for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/', slash - 1)) {
        if (Matches(path.left(slash), pattern)) return true;
    }
    return false;
}

// A single real file system, built on first use, is shared by every FaultyFileSystem made with the
// default constructor.
RealFileSystem& Disk() {
    static RealFileSystem disk;
    return disk;
}

}  // namespace

// Decorates the shared real disk.
FaultyFileSystem::FaultyFileSystem() : FileSystemDecorator(Disk()) {}
// Decorates the given file system instead, which must outlive this object.
FaultyFileSystem::FaultyFileSystem(FileSystem& inner) : FileSystemDecorator(inner) {}

// Read under mutex_, the same lock under which Faulted increments the counts.
int FaultyFileSystem::Calls(FsCall call) const {
    const std::lock_guard lock(mutex_);
    return calls_[static_cast<size_t>(call)];
}

// Returns a copy of the list taken under the lock.
QStringList FaultyFileSystem::Removed() const {
    const std::lock_guard lock(mutex_);
    return removed_;
}

// Called only after a removal has passed the fault check and succeeded in the inner file system.
void FaultyFileSystem::NoteRemoved(const QString& path) {
    const std::lock_guard lock(mutex_);
    removed_.append(path);
}

int FaultyFileSystem::TotalCalls() const {
    const std::lock_guard lock(mutex_);
    int total = 0;
    for (int calls : calls_) total += calls;
    return total;
}

// Faults are tried in the order they were added, and the first one matching the call and path
// decides the error. Each setter returns *this so calls can be chained.
FaultyFileSystem& FaultyFileSystem::Fail(FsCall call, const QString& pattern, std::errc reason) {
    faults_.push_back({call, pattern, reason, false});
    return *this;
}

// Adds one exact-match List fault for the folder itself, plus an inside fault for every listed
// call on anything below it. The folder can still be stat'ed but not listed, and nothing under it
// can be reached.
FaultyFileSystem& FaultyFileSystem::Lock(const QString& pattern, std::errc reason) {
    faults_.push_back({FsCall::List, pattern, reason, false});
    for (FsCall call : {FsCall::Stat, FsCall::CanonicalPath, FsCall::List, FsCall::RemoveFile, FsCall::RemoveDirectory,
                        FsCall::RemoveTree, FsCall::MakePath, FsCall::CopyFile, FsCall::LinkOrCopyFile,
                        FsCall::MoveFile, FsCall::ReadFile})
        faults_.push_back({call, pattern, reason, true});
    return *this;
}

// Listing a matching folder returns at most kept entries, then fails with reason.
FaultyFileSystem& FaultyFileSystem::CutListing(const QString& pattern, size_t kept, std::errc reason) {
    cuts_.push_back({pattern, kept, reason});
    return *this;
}

// Only one watcher is kept, so a new one replaces the old. It sees every call, faulted ones
// included.
FaultyFileSystem& FaultyFileSystem::Watch(std::function<void(FsCall, const QString&)> watcher) {
    watcher_ = std::move(watcher);
    return *this;
}

// The call is counted before faults are checked, so faulted calls count too. The watcher runs
// outside the lock.
bool FaultyFileSystem::Faulted(FsCall call, const QString& path, std::error_code& error) {
    {
        const std::lock_guard lock(mutex_);
        ++calls_[static_cast<size_t>(call)];
    }
    if (watcher_) watcher_(call, path);
    for (const Fault& fault : faults_) {
        if (fault.call != call) continue;
        // Inside faults match paths below the pattern's folder. Other faults match the path
        // itself.
        if (fault.inside ? LiesInside(path, fault.pattern) : Matches(path, fault.pattern)) {
            error = std::make_error_code(fault.reason);
            return true;
        }
    }
    return false;
}

EntryInfo FaultyFileSystem::Stat(const QString& path, std::error_code& error) {
    if (Faulted(FsCall::Stat, path, error)) return {};
    return inner_.Stat(path, error);
}

// Faults are checked before cuts. With a cut, an error from the inner listing is passed on
// unchanged. Otherwise, say with kept 2 and five real entries, the first two are appended to
// entries without clearing it, and List returns false with the cut's error.
bool FaultyFileSystem::List(const QString& folder, std::vector<DirEntry>& entries, std::error_code& error) {
    if (Faulted(FsCall::List, folder, error)) return false;
    for (const Cut& cut : cuts_) {
        if (!Matches(folder, cut.pattern)) continue;
        std::vector<DirEntry> all;
        if (!inner_.List(folder, all, error)) return false;
        if (all.size() > cut.kept) all.resize(cut.kept);
        for (DirEntry& entry : all) entries.push_back(std::move(entry));
        error = std::make_error_code(cut.reason);
        return false;
    }
    return inner_.List(folder, entries, error);
}

bool FaultyFileSystem::RemoveFile(const QString& path, std::error_code& error) {
    // A failed or faulted removal is not recorded as removed.
    if (Faulted(FsCall::RemoveFile, path, error) || !inner_.RemoveFile(path, error)) return false;
    NoteRemoved(path);
    return true;
}

bool FaultyFileSystem::RemoveDirectory(const QString& path, std::error_code& error) {
    if (Faulted(FsCall::RemoveDirectory, path, error) || !inner_.RemoveDirectory(path, error)) return false;
    NoteRemoved(path);
    return true;
}

bool FaultyFileSystem::RemoveTree(const QString& path, std::error_code& error) {
    if (Faulted(FsCall::RemoveTree, path, error) || !inner_.RemoveTree(path, error)) return false;
    NoteRemoved(path);
    return true;
}

bool FaultyFileSystem::MakePath(const QString& folder, std::error_code& error) {
    return !Faulted(FsCall::MakePath, folder, error) && inner_.MakePath(folder, error);
}

bool FaultyFileSystem::CopyFile(const QString& from, const QString& to, std::error_code& error) {
    // Copy, move and link faults are matched against the destination, not the source, so a pattern
    // names where the file would go.
    return !Faulted(FsCall::CopyFile, to, error) && inner_.CopyFile(from, to, error);
}

bool FaultyFileSystem::MoveFile(const QString& from, const QString& to, std::error_code& error) {
    return !Faulted(FsCall::MoveFile, to, error) && inner_.MoveFile(from, to, error);
}

bool FaultyFileSystem::LinkOrCopyFile(const QString& from, const QString& to, std::error_code& error) {
    return !Faulted(FsCall::LinkOrCopyFile, to, error) && inner_.LinkOrCopyFile(from, to, error);
}

bool FaultyFileSystem::ReadFile(const QString& path, qint64 limit, const std::function<void(QByteArrayView)>& sink,
                                std::error_code& error) {
    // The limit and sink pass through unchanged once no fault matches.
    return !Faulted(FsCall::ReadFile, path, error) && inner_.ReadFile(path, limit, sink, error);
}

QString FaultyFileSystem::CanonicalPath(const QString& path, std::error_code& error) {
    // On a fault an empty path is returned with error set, as Stat returns an empty EntryInfo.
    if (Faulted(FsCall::CanonicalPath, path, error)) return {};
    return inner_.CanonicalPath(path, error);
}

}  // namespace vestrane::test
