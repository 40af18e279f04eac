#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vestrane {
namespace {

EntryType TypeOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryType::File;
    if (S_ISDIR(mode)) return EntryType::Directory;
    if (S_ISLNK(mode)) return EntryType::Symlink;
    return EntryType::Other;
}

std::filesystem::path StdPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

EntryInfo RealFileSystem::Stat(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return {};
    const EntryType type = TypeOfMode(info.st_mode);
    return {type, type == EntryType::File ? static_cast<qint64>(info.st_size) : 0};
}

bool RealFileSystem::List(const QString& folder, std::vector<DirEntry>& entries) {
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        EntryType type = EntryType::Other;
        switch (entry->d_type) {
            case DT_REG: type = EntryType::File; break;
            case DT_DIR: type = EntryType::Directory; break;
            case DT_LNK: type = EntryType::Symlink; break;
            case DT_UNKNOWN: {
                // Some file systems leave the type out of the listing.
                struct stat info {};
                const QByteArray full = encoded + '/' + name;
                type = ::lstat(full.constData(), &info) == 0 ? TypeOfMode(info.st_mode) : EntryType::Missing;
                break;
            }
            default: break;
        }
        entries.push_back({QFile::decodeName(name), type});
    }
    ::closedir(dir);
    return true;
}

bool RealFileSystem::RemoveFile(const QString& path) {
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

bool RealFileSystem::RemoveDirectory(const QString& path) {
    return ::rmdir(QFile::encodeName(path).constData()) == 0;
}

bool RealFileSystem::RemoveTree(const QString& path) {
    // remove_all removes a link itself and never descends through one.
    std::error_code error;
    const auto removed = std::filesystem::remove_all(StdPath(path), error);
    return !error && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

bool RealFileSystem::MakePath(const QString& folder) {
    std::error_code error;
    std::filesystem::create_directories(StdPath(folder), error);
    return std::filesystem::is_directory(StdPath(folder), error);
}

bool RealFileSystem::CopyFile(const QString& from, const QString& to) {
    // Into a temporary name beside `to`, renamed over it when complete: a
    // failed copy leaves the old file whole, and a link or another hard link
    // at `to` is replaced, never written through.
    std::error_code error;
    const auto source = StdPath(from);
    const auto target = StdPath(to);
    auto partial = target;
    partial += ".vestrane-partial";
    std::filesystem::remove(partial, error);
    if (!std::filesystem::copy_file(source, partial, error)) {
        std::filesystem::remove(partial, error);
        return false;
    }
    const auto time = std::filesystem::last_write_time(source, error);
    if (!error) std::filesystem::last_write_time(partial, time, error);
    std::filesystem::rename(partial, target, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}

bool RealFileSystem::LinkOrCopyFile(const QString& from, const QString& to) {
    // A second name costs no copy of the bytes (and no delete of them later).
    if (::linkat(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                 AT_SYMLINK_FOLLOW) == 0)
        return true;
    return CopyFile(from, to);
}

QString RealFileSystem::CanonicalPath(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

bool RealFileSystem::ReadFile(const QString& path, const std::function<void(QByteArrayView)>& sink) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    while (true) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0) return false;
        if (got == 0) return true;
        sink(QByteArrayView(buffer.constData(), got));
    }
}

void SortEntries(std::vector<DirEntry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
}

std::vector<DirEntry> SortedListing(FileSystem& fs, const QString& folder) {
    std::vector<DirEntry> entries;
    if (!fs.List(folder, entries)) entries.clear();
    SortEntries(entries);
    return entries;
}

bool DeleteSilently(const QString& path) {
    RealFileSystem fs;
    return fs.RemoveTree(path);
}

}  // namespace vestrane

namespace vestrane {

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

EntryInfo DryRunFileSystem::Stat(const QString& path) {
    return IsRemoved(path) ? EntryInfo{} : inner_.Stat(path);
}

bool DryRunFileSystem::List(const QString& folder, std::vector<DirEntry>& entries) {
    if (IsRemoved(folder)) return false;
    std::vector<DirEntry> all;
    if (!inner_.List(folder, all)) return false;
    for (DirEntry& entry : all) {
        if (!removed_.contains(folder + u'/' + entry.name)) entries.push_back(std::move(entry));
    }
    return true;
}

bool DryRunFileSystem::RemoveFile(const QString& path) {
    const EntryType type = Stat(path).type;
    if (type == EntryType::Missing || type == EntryType::Directory) return false;
    removed_.insert(path);
    return true;
}

bool DryRunFileSystem::RemoveDirectory(const QString& path) {
    std::vector<DirEntry> entries;
    if (Stat(path).type != EntryType::Directory || !List(path, entries) || !entries.empty()) return false;
    removed_.insert(path);
    return true;
}

bool DryRunFileSystem::RemoveTree(const QString& path) {
    if (Stat(path).type == EntryType::Missing) return false;
    removed_.insert(path);
    return true;
}

bool DryRunFileSystem::MakePath(const QString&) { return false; }
bool DryRunFileSystem::CopyFile(const QString&, const QString&) { return false; }
bool DryRunFileSystem::LinkOrCopyFile(const QString&, const QString&) { return false; }

bool DryRunFileSystem::ReadFile(const QString& path, const std::function<void(QByteArrayView)>& sink) {
    return !IsRemoved(path) && inner_.ReadFile(path, sink);
}

}  // namespace vestrane
