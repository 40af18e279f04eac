// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RunFolder.h"

#include "platform/Error.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace vestrane {
namespace {

// Decodes the C library's text for an errno value with the local 8-bit codec, so the messages
// below can quote it.
QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// Uses lstat rather than stat, so a symbolic link that points at a folder counts as no folder
// here.
bool IsRealFolder(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Removes the entries of `folder` whose names `matches` picks; never
// follows a link, neither the folder's own nor one inside it.
template <typename Match>
void RemoveMatching(const QString& folder, Match matches) {
    // Every path below is built from these encoded bytes, so the folder removed is exactly the one
    // that was checked.
    const QByteArray encoded = QFile::encodeName(folder);
    if (!IsRealFolder(encoded)) return;
    DIR* dir = ::opendir(encoded.constData());
    if (dir == nullptr) return;
    // Names are gathered first and the stream is closed before anything is removed, so the folder
    // is never changed while readdir walks it.
    std::vector<std::string> doomed;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && matches(name)) doomed.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : doomed) {
        std::error_code error;
        // Errors are dropped: an entry that cannot be removed stays, and the caller goes on.
        std::filesystem::remove_all(std::filesystem::path(encoded.toStdString()) / name, error);
    }
}

// The path with every link of its longest existing head resolved, the rest
// as written, so a folder that does not exist yet compares like one that does.
QString ResolvedPath(const QString& path) {
    // Example: for "/a/link/new/x", where only "/a/link" exists and points to "/b", the loop moves
    // "/x" and then "/new" into the tail until "/a/link" canonicalizes to "/b", giving "/b/new/x".
    QString head = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString tail;
    while (true) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty()) return QDir::cleanPath(canonical + tail);
        const qsizetype slash = head.lastIndexOf(u'/');
        // When no head above the root exists, the path comes back only cleaned, with no link
        // resolved.
        if (slash <= 0) return QDir::cleanPath(path);
        tail.prepend(head.mid(slash));
        head.truncate(slash);
    }
}

bool IsInsideOrSame(const QString& path, const QString& folder) {
    // Requiring the separator keeps "/p/temp2" from counting as inside "/p/temp".
    return path == folder || path.startsWith(folder + u'/');
}

}  // namespace

// Locks the folder Path() names, which is the data folder, and so "temp" and "back" wherever the
// layout puts them.
ProgramFolderLock::ProgramFolderLock(const ProgramFolder& program, std::chrono::milliseconds wait) {
    fd_ = ::open(QFile::encodeName(program.Path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        throw Error(QStringLiteral("Cannot use the program folder %1: %2").arg(Shown(program.Path()), Reason(errno)));
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Non-blocking attempts are polled every 50 ms until the deadline. A wait of zero makes one
    // attempt and throws when the lock is held.
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // EINTR is retried like a held lock; any other errno ends the loop at once with its own
        // message.
        if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd_);
            fd_ = -1;
            if (error != EWOULDBLOCK && error != EINTR) {
                throw Error(
                    QStringLiteral("Cannot lock the program folder %1: %2").arg(Shown(program.Path()), Reason(error)));
            }
            throw Error(QStringLiteral("Another command is working in the program folder %1; waited %2 seconds, "
                                       "try again when it has finished")
                            .arg(Shown(program.Path()))
                            .arg(static_cast<double>(wait.count()) / 1000.0));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // No other command runs now: whatever run folders and half-written
    // archives are there belong to one that was killed.
    const std::string prefix = kRunFolderPrefix;
    // rfind(prefix, 0) can match only at position 0, so it tests whether the name starts with the
    // prefix.
    RemoveMatching(program.File(QStringLiteral("temp")),
                   [&prefix](const std::string& name) { return name.rfind(prefix, 0) == 0; });
    RemoveMatching(program.File(QStringLiteral("back")), [](const std::string& name) {
        return name.rfind(".vestrane-rar-", 0) == 0 || name.find(".rsis.tmp-") != std::string::npos;
    });
}

ProgramFolderLock::~ProgramFolderLock() {
    // fd_ is -1 only after a failed open or lock, and then there is nothing to close.
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

RunFolder::RunFolder(const ProgramFolder& program) {
    const QString temp = program.File(QStringLiteral("temp"));
    const QByteArray encoded = QFile::encodeName(temp);
    const auto fail = [&temp](const QString& what, int error) {
        return Error(QStringLiteral("Cannot %1 %2: %3").arg(what, Shown(temp), Reason(error)));
    };
    // lstat sees a link itself, so a link in place of "temp" is removed rather than followed, and
    // a file there is refused.
    struct stat info {};
    if (::lstat(encoded.constData(), &info) == 0) {
        // Made anew rather than followed: whatever a link there points to is
        // none of the program's.
        if (S_ISLNK(info.st_mode) && ::unlink(encoded.constData()) != 0)
            throw fail(QStringLiteral("remove the link"), errno);
        if (!S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode)) throw fail(QStringLiteral("use"), ENOTDIR);
    }
    // EEXIST is tolerated because the folder may have appeared since the check. The check after it
    // catches the case where what appeared is not a real folder.
    if (!IsRealFolder(encoded) && ::mkdir(encoded.constData(), 0755) != 0 && errno != EEXIST)
        throw fail(QStringLiteral("create"), errno);
    if (!IsRealFolder(encoded)) throw fail(QStringLiteral("use"), ENOTDIR);
    QByteArray pattern = encoded + '/' + kRunFolderPrefix + "XXXXXX";
    // mkdtemp replaces the six X's and creates the folder only for the owner, failing rather than
    // reusing an existing name.
    if (::mkdtemp(pattern.data()) == nullptr) throw fail(QStringLiteral("create a folder in"), errno);
    path_ = QFile::decodeName(pattern);
}

RunFolder::~RunFolder() {
    std::error_code error;
    const std::filesystem::path path(QFile::encodeName(path_).toStdString());
    // Errors are ignored, since a destructor must not throw. Whatever cannot be removed stays in
    // "temp".
    std::filesystem::remove_all(path, error);
    // "temp" too once nothing else is in it; a user's file there keeps it.
    ::rmdir(path.parent_path().c_str());
}

void RemoveTempFolder(const ProgramFolder& program) {
    // The path comes from File(), so a "Temp" spelt in another case is the one removed.
    const QByteArray temp = QFile::encodeName(program.File(QStringLiteral("temp")));
    std::error_code error;
    // remove_all removes a link itself and never descends through one.
    std::filesystem::remove_all(std::filesystem::path(temp.toStdString()), error);
}

void RequireFirmwareNameOnOneLine(const QString& firmware) {
    if (firmware.contains(u'\n') || firmware.contains(u'\r')) {
        throw Error(QStringLiteral("The folder name \"%1\" holds a line break; no firmware folder may have one "
                                   "(the settings and the lists are line by line): rename the folder")
                        .arg(VisibleControls(firmware)));
    }
}

// Line breaks are checked first, then U+FFFD, the character that stands in for bytes not valid in
// the locale. An empty name passes every check after that.
void RequireUsableFirmware(const ProgramFolder& program, const QString& firmware) {
    RequireFirmwareNameOnOneLine(firmware);
    if (firmware.contains(QChar(QChar::ReplacementCharacter))) {
        throw Error(QStringLiteral("The folder name %1 is not valid text in this locale; refusing it rather than "
                                   "acting on another folder")
                        .arg(Shown(firmware)));
    }
    if (firmware.isEmpty()) return;
    // Both sides are resolved, so a firmware path that reaches "temp" or "back" through a link is
    // caught too.
    const QString resolved = ResolvedPath(firmware);
    for (const QString& kept : {QStringLiteral("temp"), QStringLiteral("back")}) {
        const QString folder = ResolvedPath(program.File(kept));
        if (IsInsideOrSame(resolved, folder)) {
            throw Error(QStringLiteral("The firmware folder %1 lies inside the program's folder \"%2\" (%3), whose "
                                       "contents the program removes; move the firmware elsewhere")
                            .arg(Shown(firmware), kept, Shown(folder)));
        }
    }
}

}  // namespace vestrane

namespace vestrane {
namespace {

// The root of a file system: its parent is on another device, or is itself,
// or the mount table names it. A bind mount shares its device with the
// folder above it, so only the table tells it. Throws Error when the table
// is there but cannot be read.
bool IsFileSystemRoot(const QString& folder) {
    std::error_code error;
    const QStringList mountPoints = ReadMountPoints(error);
    if (error) {
        throw Error(QStringLiteral("Cannot read the mount table %1, which tells a mount point from a folder: %2")
                        .arg(QString::fromLatin1(kMountInfoPath), Reason(error.value())));
    }
    // The mount table is read first because a bind mount shares its device with its parent, so the
    // stat test below cannot see it.
    if (mountPoints.contains(folder)) return true;
    struct stat self {};
    struct stat parent {};
    const QByteArray encoded = QFile::encodeName(folder);
    if (::stat(encoded.constData(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
    if (::stat((encoded + "/..").constData(), &parent) != 0) return false;
    // A different device marks a mount point. The same inode on the same device is "/", whose ".."
    // is itself.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

QStringList HomeFolders() {
    // Both sources are listed because $HOME and the password database can name different folders;
    // an entry may repeat or be empty.
    QStringList homes{QDir::homePath()};
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        homes.append(QFile::decodeName(entry->pw_dir));
    return homes;
}

}  // namespace

// The checks run in this order: the name and the "temp" and "back" checks, then the root of a file
// system, then the home folders, then any folder of the program.
void RequireChangeableFirmware(const ProgramFolder& program, const QString& firmware) {
    RequireUsableFirmware(program, firmware);
    if (firmware.isEmpty()) return;
    const QString resolved = ResolvedPath(firmware);
    const auto refuse = [&](const QString& what) {
        return Error(QStringLiteral("The firmware folder %1 is %2; Delete, Backup and Return work only on the "
                                    "folder the firmware was unpacked into")
                         .arg(Shown(firmware), what));
    };
    if (IsFileSystemRoot(resolved)) {
        throw Error(QStringLiteral("The firmware folder %1 is the root of a file system (a mount point: a memory "
                                   "card, a USB stick, a disk or a folder mounted in another's place); Delete, Backup "
                                   "and Return work only on the folder the firmware was unpacked into: unpack the "
                                   "firmware into a folder on it and choose that folder")
                        .arg(Shown(firmware)));
    }
    for (const QString& home : HomeFolders())
        if (!home.isEmpty() && ResolvedPath(home) == resolved) throw refuse(QStringLiteral("your home folder"));
    // The direction is the reverse of RequireUsableFirmware's: here the firmware must not contain
    // these folders. For example, a firmware of "/opt" is refused when the program lies in
    // "/opt/vestrane".
    const QStringList programFolders{program.Path(), program.ProgramPath(),
                                     QFileInfo(program.File(QStringLiteral("config.ini"))).path(),
                                     ProgramFolder::ExecutableFolder()};
    for (const QString& folder : programFolders) {
        // ExecutableFolder() is empty when /proc/self/exe cannot be read, and then it is skipped.
        if (folder.isEmpty()) continue;
        const QString held = ResolvedPath(folder);
        if (IsInsideOrSame(held, resolved))
            throw refuse(QStringLiteral("a folder that holds the program's folder %1").arg(Shown(held)));
    }
}

}  // namespace vestrane
