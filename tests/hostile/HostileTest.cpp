// SPDX-License-Identifier: GPL-3.0-or-later
// Bad input and bad luck, one row each: hostile list files, firmware folders,
// program folders, disks, archivers and archives. Each row runs one command
// line of vestrane-cli on a copy of the sample firmware beside a folder that
// stands for everything outside it, and states what must hold afterwards:
// the exit status, the words the message must hold, which firmware files may
// have gone, and that nothing outside changed.

#include "cli/CliRunner.h"
#include "engine/ArchiveCheck.h"
#include "engine/Language.h"
#include "engine/Settings.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/ListFile.h"
#include "platform/ProgramFolder.h"
#include "platform/RunFolder.h"
#include "support/HomeAt.h"
#include "support/OrdinaryUser.h"
#include "support/SisBuilder.h"
#include "support/TempTree.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <archive.h>
#include <archive_entry.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::CliRun;
using test::TempTree;
using namespace Qt::StringLiterals;

/// Every entry under `root` by relative path: "dir", "link:" + target, or
/// "file:" + bytes. Links are not followed.
using Snapshot = std::map<QString, QByteArray>;

// Walks every entry below `root` (hidden and system entries included) and keys it by its path
// relative to `root`, so two snapshots compare with == and any added, removed or altered entry
// makes them differ. QDirIterator is not given FollowSymlinks, so a link to a folder is recorded
// but not descended into. A `root` that does not exist yields an empty snapshot.
Snapshot Take(const QString& root) {
    Snapshot snapshot;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(root).relativeFilePath(path);
        // Zero-initialised, so an lstat that fails leaves a mode of 0, which S_ISREG rejects and
        // the entry is recorded as "special". lstat describes the entry itself, never the target
        // of a link.
        struct stat kind {};
        ::lstat(QFile::encodeName(path).constData(), &kind);
        // The link test comes first because QFileInfo::isDir follows links: a link to a folder
        // would otherwise be recorded as "dir" and a later change of its target would go unseen.
        if (info.isSymLink()) {
            snapshot[relative] = "link:" + QFile::encodeName(info.symLinkTarget());
        } else if (info.isDir()) {
            snapshot[relative] = "dir";
        } else if (!S_ISREG(kind.st_mode)) {
            // Pipes, devices and sockets get a fixed value and are never opened, so a snapshot
            // cannot block or read without end.
            snapshot[relative] = "special";  // a named pipe is never read: it would wait for a writer
        } else {
            QFile file(path);
            // A regular file that cannot be opened (for instance mode 0 as an ordinary user) still
            // gets an entry, "file:?", so it stays in the comparison.
            snapshot[relative] = "file:" + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
        }
    }
    return snapshot;
}

// Deterministic bytes: the same size and seed give the same bytes on every run, so a row that
// fails repeats exactly. Each byte is the low 8 bits of one Mersenne Twister draw; different seeds
// give unrelated streams.
QByteArray Noise(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFFU);
    return bytes;
}

// Goes through POSIX open with the path as raw bytes, so names that Qt could not encode or decode
// reach the file system unchanged. An ASSERT here returns only from this function; callers detect
// it through the test's fatal-failure state.
void WriteRaw(const std::string& path, const QByteArray& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    // Compares the count written with the full size, so a short write fails the test instead of
    // leaving a truncated file.
    ASSERT_EQ(::write(fd, bytes.data(), static_cast<size_t>(bytes.size())), bytes.size());
    ::close(fd);
}

/// One entry of a test archive: a file, or a symbolic link when `linkTo` is set.
struct ZipEntry {
    // Stored exactly as given, so names holding "..", absolute paths or a firmware prefix survive
    // into the archive.
    std::string name;
    std::string data;
    // Empty means a regular file holding `data`; otherwise `data` is ignored and the entry is a
    // link to this target.
    std::string linkTo = {};
};

/// A zip archive holding `entries`, names stored as given.
void WriteZip(const QString& path, const std::vector<ZipEntry>& entries) {
    // Writes with libarchive in zip format using deflate, which squeezes long runs of zeros into
    // little space; the zip-bomb rows rely on that. Each entry gets a header, and only regular
    // files get data after it.
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_set_options(writer, "zip:compression=deflate");
    ASSERT_EQ(archive_write_open_filename(writer, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const ZipEntry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        if (item.linkTo.empty()) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.data.size()));
        } else {
            // Link entries carry no data and use mode 0777, as links usually do; their target is
            // taken verbatim.
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, item.linkTo.c_str());
        }
        archive_write_header(writer, entry);
        // Data is written right after its own header; libarchive ties the data to the most recent
        // header, so this order cannot change.
        if (item.linkTo.empty()) archive_write_data(writer, item.data.data(), item.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

/// Holds a write lease on a file: whoever opens it then waits (up to the
/// system's lease-break time, 45 seconds by default) for this object to let
/// go, which it does only when it goes. A read of the file that never starts,
/// whatever the machine's load, and under the test's control.
class StalledOpen {
public:
    explicit StalledOpen(const QString& path) {
        // Each open of the file signals the holder; the default for that signal ends the process.
        struct sigaction ignore {};
        // The lease holder receives SIGIO whenever another process opens the file; ignoring it
        // keeps the test process alive. The old action is saved in previous_ so the destructor can
        // put it back.
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGIO, &ignore, &previous_);
        // O_CLOEXEC keeps this descriptor out of the programs the test starts, so they cannot hold
        // the file open through it.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        // A failure is only recorded, not asserted: the row still runs, and its expected stall
        // message will then be missing, which fails the row in a way that names the problem.
        if (fd_ < 0 || ::fcntl(fd_, F_SETLEASE, F_WRLCK) != 0)
            ADD_FAILURE() << "cannot hold a lease on " << path.toStdString() << ": " << std::strerror(errno);
    }
    StalledOpen(const StalledOpen&) = delete;
    StalledOpen& operator=(const StalledOpen&) = delete;
    // Releases the lease before closing, so an opener still waiting is let through at once, then
    // restores the SIGIO action saved in the constructor. Copying is deleted because two copies
    // would release the same lease and close the same descriptor.
    ~StalledOpen() {
        if (fd_ >= 0) {
            ::fcntl(fd_, F_SETLEASE, F_UNLCK);
            ::close(fd_);
        }
        ::sigaction(SIGIO, &previous_, nullptr);
    }

private:
    // -1 means no descriptor was obtained; the destructor then skips the unlock and the close.
    int fd_ = -1;
    struct sigaction previous_ {};
};

using test::HomeAt;

// Declared ahead because Scene holds a shared_ptr to it; make_shared records the deleter once the
// type is complete.
class BindMount;

/// The program folder (home), a copy of the sample firmware (fw), and a
/// folder that stands for everything outside both (out), whose name begins
/// with the firmware folder's so that a path joined without a separator
/// would reach it.
class Scene {
public:
    // Builds the whole layout in a fresh TempTree: the shipped lists and language files under
    // home, a copy of the sample firmware as fw, and fw-out holding a file, a nested file and an
    // empty folder. Joining "fw" and "-out" with no separator gives "fw-out", so one list line in
    // the rows tests exactly that.
    Scene() {
        tree.CopyIn(QStringLiteral(VESTRANE_PROGRAM_DIR "/SISDel"), u"home/SISDel"_s);
        tree.CopyIn(QStringLiteral(VESTRANE_PROGRAM_DIR "/lang"), u"home/lang"_s);
        tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware"), u"fw"_s);
        tree.Write(u"fw-out/secret"_s, "outside, never to be touched");
        tree.Write(u"fw-out/keep/a"_s, "a");
        tree.MakeDir(u"fw-out/empty"_s);
        home = tree.Path(u"home"_s);
        fw = tree.Path(u"fw"_s);
        out = tree.Path(u"fw-out"_s);
    }

    /// Makes list `base` name exactly `lines`, with an empty language list.
    void OnlyList(const QString& base, const QStringList& lines) {
        // The shipped list of the same base name is overwritten, so only `lines` count; the
        // matching language list is emptied so it adds none.
        tree.WriteList(u"home/SISDel/"_s + base + u".txt"_s, lines);
        tree.WriteList(u"home/SISDel/lang/"_s + base + u".txt"_s, {});
    }
    void Setting(const QString& line) {
        // Replaces config.ini as a whole with a single section and a single line, CRLF-ended, so
        // each call discards the one before; Archiver calls this too, so a row cannot combine an
        // archiver with another setting.
        tree.Write(u"home/config.ini"_s, (u"[KVL-config]\r\n"_s + line + u"\r\n"_s).toUtf8());
    }
    /// An archiver that runs `script` (a shell script body).
    void Archiver(const QByteArray& script) {
        // The script lives at the tree's root, outside home and fw, so it appears in none of the
        // snapshots the row compares.
        const QString path = tree.Path(u"archiver.sh"_s);
        tree.Write(u"archiver.sh"_s, "#!/bin/sh\n" + script + "\n");
        // Owner read, write and execute plus others read and execute, so the script still runs
        // when the command runs as the ordinary user.
        QFile::setPermissions(
            path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        Setting(u"Archiver="_s + path);
    }
    /// Runs a command line with the data folders in `home`, as the program
    /// in `programFolder` would.
    CliRun Cli(QStringList arguments, const QString& programFolder = QStringLiteral(VESTRANE_PROGRAM_DIR)) const {
        for (QString& argument : arguments) {
            argument.replace(u"{fw}"_s, fw);
            argument.replace(u"{home}"_s, home);
            argument.replace(u"{out}"_s, out);
        }
        return test::RunCommandIn(programFolder, QStringList{u"--home"_s, home} + arguments);
    }
    void Chmod(const QString& relative, mode_t mode) const {
        // An ASSERT returns only from Chmod; the caller's arrange then goes on, and the test body
        // stops the row by checking for a fatal failure.
        ASSERT_EQ(::chmod(QFile::encodeName(tree.Path(relative)).constData(), mode), 0) << relative.toStdString();
    }

    TempTree tree;
    QString home;
    QString fw;
    QString out;
    // These four live as long as the Scene, and so through the command's run; arrange sets them,
    // and they are let go when the test's Scene is destroyed.
    std::shared_ptr<ProgramFolderLock> held;  ///< another command's lock on the program folder
    std::shared_ptr<StalledOpen> stalled;     ///< an archive that cannot be opened while the command runs
    std::shared_ptr<HomeAt> userHome;         ///< another $HOME while the command runs
    std::shared_ptr<BindMount> bound;         ///< a bind mount while the command runs
};

/// Runs `arguments` as an ordinary user (see AsOrdinaryUser), which must
/// own the tree, with a copy of the program folder that user can reach; the
/// run's results come back through a file.
CliRun CliAsOrdinaryUser(const Scene& scene, const QStringList& arguments) {
    const QString resultPath = scene.tree.Path(u"result.bin"_s);
    const test::SharedProgramFolder program(QStringLiteral(VESTRANE_PROGRAM_DIR));
    const int status = test::AsOrdinaryUser([&] {
        const CliRun run = scene.Cli(arguments, program.Path());
        QFile file(resultPath);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        QDataStream stream(&file);
        stream << run.status << run.out << run.err;
        return 0;
    });
    CliRun run{-1, {}, {}};
    QFile file(resultPath);
    if (status != 0 || !file.open(QIODevice::ReadOnly)) return {-1, {}, u"the ordinary user's run failed"_s};
    QDataStream stream(&file);
    stream >> run.status >> run.out >> run.err;
    return run;
}

// Does something only as root, since only root may change ownership; in any other case it returns
// at once. lchown gives the links themselves, not what they point to (such as /dev/zero), to the
// kNobody id, and the root is set to 0755 so that user can enter it.
void GiveTreeToOrdinaryUser(const QString& root) {
    if (::geteuid() != 0) return;
    constexpr uid_t kNobody = 65534;
    ::chown(QFile::encodeName(root).constData(), kNobody, kNobody);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) ::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody);
    ::chmod(QFile::encodeName(root).constData(), 0755);
}

/// A small file system of its own at `folder`, where the machine allows
/// mounting one; unmounted at the end.
class SmallDisk {
public:
    // Mounts a tmpfs limited to `size` (for example "3m") over `folder` and hides whatever was
    // there. mkpath comes first because mount needs an existing target. mount needs privilege, so
    // mounted_ records whether it worked and tests skip if it did not.
    SmallDisk(const QString& folder, const char* size) : folder_(QFile::encodeName(folder).toStdString()) {
        QDir().mkpath(folder);
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        // A detached unmount succeeds even while a file on the disk is still open.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    /// Fills what is left with one file.
    void Fill() const {
        // Writes 4096-byte blocks until one fails, then single bytes to use up the last partial
        // block; afterwards the file system has no byte left, so the next write made by the
        // command reports that no space is left.
        const std::string path = folder_ + "/filler";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const std::string byte(1, 'f');
        while (::write(fd, byte.data(), 1) > 0) {
        }
        ::close(fd);
    }

private:
    std::string folder_;
    bool mounted_ = false;
};

/// `folder` mounted onto itself, a bind mount of the file system it lies
/// on (same device), where the machine allows it; unmounted when it goes.
class BindMount {
public:
    explicit BindMount(const QString& folder) : folder_(QFile::encodeName(folder).toStdString()) {
        // Bind-mounts the folder onto itself; from then on the folder is a mount point even though
        // it lies on the same device as its parent.
        mounted_ = ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        // Detached for the same reason as SmallDisk's unmount; copying is deleted because two
        // copies would unmount the same folder twice.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

struct Row {
    // Also the test's name suffix, so it may hold only letters, digits and underscores.
    const char* name;
    // Prepares the scene before the snapshots are taken, so what it changes is the baseline; it
    // may be null, and a fatal assertion or GTEST_SKIP inside it ends the row.
    std::function<void(Scene&)> arrange;
    // Arguments after "--home"; the placeholders {fw}, {home} and {out} are filled in by
    // Scene::Cli.
    QStringList command;
    // The exit status the command must return; 1 for the refusals and failures here, 0 where the
    // bad input is only reported.
    int status;
    QStringList messages;       ///< each must appear in what the command wrote to stderr
    // Keys as Take produces them, relative to fw, e.g. "SYS/bin/Calcsoft.exe".
    QStringList removed = {};   ///< firmware entries that must be gone; every other file must stay as it was
    bool foldersMayGo = false;  ///< empty firmware folders may be removed
    bool ordinaryUser = false;  ///< run as an ordinary user, so that permissions apply
    // Runs last, after the common checks, with the scene and the run's result, for checks only
    // that row needs.
    std::function<void(const Scene&, const CliRun&)> afterwards = {};
};

// GoogleTest calls this to print a parameter; printing the name alone keeps failure output
// readable, since a Row holds functions.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

/// Zeros that deflate to a few kilobytes: far past 1 MiB plus 200 times that.
constexpr std::size_t kBombSize = 48u << 20;

// A line in list notation: leading backslash and lower-case "sys". It names kCalcsoft, whose
// folder is "SYS", so it matches the firmware regardless of case.
const QStringList kCalcOnly{u"\\sys\\bin\\Calcsoft.exe"_s};
/// The sample registers Calculator: a Delete of its executable alone is
/// refused unless told to leave the registration behind, which the rows
/// that delete through kCalcOnly do, being about something else.
const QString kLeaveRegistration = u"--allow-broken-packages"_s;
// In the same relative form as Take's keys, so it goes straight into Row::removed.
const QString kCalcsoft = u"SYS/bin/Calcsoft.exe"_s;

/// Backs the sample's Calcsoft.exe up as back/Calc.rsis, then takes it out
/// of the firmware, so that Return has something to put back.
void BackedUpThenDeleted(Scene& scene) {
    // Backs up through the real command and default archiver. Calcsoft is removed only after that,
    // and before the row's snapshot, so a Return that put anything back would make it show up as
    // "appeared in the firmware".
    scene.OnlyList(u"Calc"_s, kCalcOnly);
    const CliRun backup = scene.Cli({u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s});
    ASSERT_EQ(backup.status, 0) << backup.err.toStdString();
    ASSERT_TRUE(QFile::remove(scene.tree.Path(u"fw/"_s + kCalcsoft)));
}

void ArchiveFrom(Scene& scene, const char* name) {
    scene.OnlyList(u"Calc"_s, kCalcOnly);
    // No backup runs here, so the back folder may not exist yet.
    QDir().mkpath(scene.tree.Path(u"home/back"_s));
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/archives/libarchive-rar/") + QString::fromLatin1(name),
        scene.tree.Path(u"home/back/Calc.rsis"_s)));
    // As in BackedUpThenDeleted, the firmware lacks Calcsoft.exe before the Return.
    ASSERT_TRUE(QFile::remove(scene.tree.Path(u"fw/"_s + kCalcsoft)));
}

/// What a row checks afterwards: `verify` of Calc's archive fails and says `why`.
std::function<void(const Scene&, const CliRun&)> VerifyFails(const QString& why) {
    // Captures `why` by value so the check outlives the argument. It looks in both stdout and
    // stderr because the verdict may be printed to either.
    return [why](const Scene& s, const CliRun&) {
        const CliRun verify = s.Cli({u"verify"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s});
        EXPECT_NE(verify.status, 0);
        EXPECT_TRUE((verify.out + verify.err).contains(why)) << verify.out.toStdString();
    };
}

// For rows whose command must fail before any archive is written.
void NoArchive(const Scene& scene, const CliRun&) { EXPECT_FALSE(scene.tree.Exists(u"home/back/Calc.rsis"_s)); }

/// No run folder in temp, and nothing but the archive in back (names only:
/// the archive may still be held closed).
void NothingLeftBehind(const Scene& scene, const CliRun&) {
    // QDir::entryList of a folder that does not exist is empty, so a temp folder that was never
    // made passes as well.
    EXPECT_EQ(QDir(scene.tree.Path(u"home/temp"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{});
    EXPECT_EQ(QDir(scene.tree.Path(u"home/back"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"Calc.rsis"_s});
}

/// Puts a package stub named `file` (a backslash in it an ordinary character)
/// into the firmware's \system\install.
void Stub(Scene& scene, const QString& file, const QStringList& targets, const QString& name = u"evil"_s) {
    // The uid and the default name are the same for every stub. The file is joined with '/', so
    // any backslash in `file` stays within the single file name.
    test::sis::Package package;
    package.uid = 0x2000BEEF;
    package.names = {name};
    package.files.targets = targets;
    test::WriteBytes(scene.tree.Path(u"fw/system/install"_s) + u'/' + file, test::sis::Controller(package));
}

const std::vector<Row>& Rows() {
    // Built once, as a function-local static, so the references ValuesIn keeps stay valid. The
    // fields are positional: after messages come removed, foldersMayGo, ordinaryUser and
    // afterwards, so "{}, false, true" means no removals, folders not excused, run as the ordinary
    // user.
    static const std::vector<Row> rows{
        // List files.
        {"ListOfBinaryGarbage",
         [](Scene& s) {
             // Seeds 1 and 2 give the list and its language list different garbage. No line can
             // name a firmware file, so the command succeeds and removes nothing.
             s.tree.Write(u"home/SISDel/Calc.txt"_s, Noise(64 * 1024, 1));
             s.tree.Write(u"home/SISDel/lang/Calc.txt"_s, Noise(64 * 1024, 2));
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         0,
         {}},
        {"ListThatIsAFolder",
         [](Scene& s) {
             QFile::remove(s.tree.Path(u"home/SISDel/Calc.txt"_s));
             // A folder in the list's place; the command must fail and name Calc.txt.
             s.tree.MakeDir(u"home/SISDel/Calc.txt"_s);
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"Calc.txt"_s}},
        {"ListThatCannotBeRead",
         [](Scene& s) { s.Chmod(u"home/SISDel/Calc.txt"_s, 0); },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"Calc.txt"_s, u"Permission denied"_s},
         {},
         false,
         true},
        {"ListThatIsANamedPipe",
         [](Scene& s) {
             QFile::remove(s.tree.Path(u"home/SISDel/Calc.txt"_s));
             // Opening a pipe for reading would block until a writer comes, and none ever does;
             // Take records it as "special", so the lists snapshot still covers it.
             ASSERT_EQ(::mkfifo(QFile::encodeName(s.tree.Path(u"home/SISDel/Calc.txt"_s)).constData(), 0644), 0);
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"Calc.txt"_s, u"a named pipe"_s}},
        {"ListThatIsALinkToEndlessZeros",
         [](Scene& s) {
             QFile::remove(s.tree.Path(u"home/SISDel/Calc.txt"_s));
             // Reading the link's target would never reach an end of file; the lists snapshot
             // records "link:/dev/zero", so the link must still be there afterwards.
             ASSERT_TRUE(QFile::link(u"/dev/zero"_s, s.tree.Path(u"home/SISDel/Calc.txt"_s)));
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"Calc.txt"_s, u"a character device"_s}},
        {"SettingsThatAreALinkToEndlessZeros",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // No config.ini exists yet, so the link is created. A backup must still succeed with
             // every setting at its default.
             ASSERT_TRUE(QFile::link(u"/dev/zero"_s, s.tree.Path(u"home/config.ini"_s)));
         },
         {u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         0,
         {}},
        {"ListLinesThatClimbOutOrAreAbsolute",
         [](Scene& s) {
             // Six ways out: climbing from the top, climbing past a named folder, a tail that
             // would reach fw-out if joined without a separator, a deeper climb, the absolute path
             // of the outside folder, and a drive letter. The outside snapshot must be unchanged
             // and nothing in the firmware may go.
             s.OnlyList(u"Calc"_s,
                        {u"\\..\\fw-out\\secret"_s, u"\\SYS\\..\\..\\fw-out\\keep\\a"_s, u"-out\\secret"_s,
                         u"\\SYS\\bin\\..\\..\\..\\fw-out\\secret"_s, s.out + u"/secret"_s, u"C:\\fw-out\\secret"_s});
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         0,
         {u"leads out"_s}},
        {"AnEnormousLine",
         [](Scene& s) {
             // A single line of 8,388,608 characters comes first; the Calc line after it must
             // still work, so Calcsoft is the only removal.
             s.OnlyList(u"Calc"_s, {QString(8 * 1024 * 1024, u'a'), kCalcOnly.first()});
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s, kLeaveRegistration},
         0,
         {},
         {kCalcsoft}},
        {"TwoHundredThousandLines",
         [](Scene& s) {
             QStringList lines;
             // 199,999 names of absent files plus the Calc line make 200,000 lines; only Calcsoft
             // goes.
             for (int i = 0; i < 199'999; ++i) lines.append(u"\\sys\\bin\\absent"_s + QString::number(i) + u".dll"_s);
             lines.append(kCalcOnly.first());
             s.OnlyList(u"Calc"_s, lines);
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s, kLeaveRegistration},
         0,
         {},
         {kCalcsoft}},

        // Firmware folders.
        {"ListedFolderIsALinkLeadingOut",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // SYS/bin now lies outside, with a link in its place; Calcsoft.exe is reached only
             // through that link, and the outside snapshot must be unchanged.
             ASSERT_TRUE(QDir().rename(s.tree.Path(u"fw/SYS/bin"_s), s.out + u"/bin"_s));
             ASSERT_TRUE(QFile::link(s.out + u"/bin"_s, s.tree.Path(u"fw/SYS/bin"_s)));
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         0,
         {u"leads out"_s}},
        {"EmptyFolderPassMeetsLinksLeadingOut",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // Both links must survive removal of empty folders: Take records them as "link:", and
             // foldersMayGo excuses only "dir" entries. The outside folder fw-out/empty, empty as
             // it is, must survive too.
             ASSERT_TRUE(QFile::link(s.out + u"/empty"_s, s.tree.Path(u"fw/Private/away"_s)));
             ASSERT_TRUE(QFile::link(s.out, s.tree.Path(u"fw/data/outside"_s)));
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s, u"--remove-empty-folders"_s, kLeaveRegistration},
         0,
         {},
         {kCalcsoft},
         true},
        {"FileAtBackupIsALinkLeadingOut",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             QFile::remove(s.tree.Path(u"fw/"_s + kCalcsoft));
             // Calcsoft.exe is replaced by a link to the outside secret, whose 28 bytes are what
             // the check below looks for.
             ASSERT_TRUE(QFile::link(s.out + u"/secret"_s, s.tree.Path(u"fw/"_s + kCalcsoft)));
         },
         {u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         0,
         {},
         {},
         false,
         false,
         [](const Scene& s, const CliRun&) {
             // Writing no archive at all is acceptable here; only an archive that holds the
             // outside file is not.
             if (!s.tree.Exists(u"home/back/Calc.rsis"_s)) return;
             const ArchiveContents contents = ReadBackArchive(QStringLiteral(VESTRANE_PROGRAM_DIR "/vestrane-rar"),
                                                              s.tree.Path(u"home/back/Calc.rsis"_s));
             // 28 is the length of "outside, never to be touched", the secret's contents; an entry
             // of that size means the link was followed.
             for (auto it = contents.files.begin(); it != contents.files.end(); ++it)
                 EXPECT_NE(it.value().size, qint64{28})
                     << "the outside file was archived as " << it.key().toStdString();
         }},
        {"FirmwareFolderThatIsMissing",
         nullptr,
         {u"delete"_s, u"{fw}/absent"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"no such folder"_s}},
        {"FirmwareFolderThatIsMissingAtSizes", nullptr, {u"sizes"_s, u"{fw}/absent"_s}, 1, {u"no such folder"_s}},
        {"FirmwareFolderThatIsAFile",
         nullptr,
         {u"backup"_s, u"{fw}/SYS/bin/Calcsoft.exe"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"not a folder"_s},
         {},
         false,
         false,
         NoArchive},
        {"FirmwareFolderInsideTheProgramsTemp",
         [](Scene& s) { s.tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware"), u"home/temp/fw"_s); },
         {u"backup"_s, u"{home}/temp/fw"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"lies inside"_s},
         {},
         false,
         false,
         [](const Scene& s, const CliRun&) { EXPECT_TRUE(s.tree.IsFile(u"home/temp/fw/SYS/bin/Calcsoft.exe"_s)); }},
        {"FirmwareFolderWithALineBreakInItsName",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // The folder's name holds a line break followed by text shaped like a settings line.
             // The command must refuse it, print the break escaped as "\n", and write no archive.
             s.tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware"), u"fw\nArchiver=evil"_s);
         },
         {u"backup"_s, u"{fw}\nArchiver=evil"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"line break"_s, u"fw\\nArchiver=evil"_s},
         {},
         false,
         false,
         NoArchive},
        {"FirmwareFolderThatIsTheRoot",
         [](Scene& s) { s.OnlyList(u"Calc"_s, kCalcOnly); },
         // A dry run, so that this row cannot sweep the machine whatever happens.
         {u"delete"_s, u"//"_s, u"--apps"_s, u"calc"_s, u"--remove-empty-folders"_s, u"--dry-run"_s},
         1,
         {u"The firmware folder / is the root of a file system"_s}},
        {"FirmwareFolderThatIsABindMount",
         [](Scene& s) {
             // Mounted onto itself: the device numbers of the folder and of
             // the one above it are the same, as for a bind mount of "/".
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // Held in the scene so the mount lasts through the run and is undone when the scene
             // goes.
             s.bound = std::make_shared<BindMount>(s.fw);
             // GTEST_SKIP returns only from this lambda; the test body sees IsSkipped and stops
             // before running the command.
             if (!s.bound->Mounted()) GTEST_SKIP() << "this machine does not allow a bind mount";
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s, u"--remove-empty-folders"_s},
         1,
         {u"is the root of a file system"_s, u"unpack the firmware into a folder on it"_s}},
        {"FirmwareFolderThatIsTheHomeFolder",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // $HOME points at the firmware folder while the command runs and is restored when the
             // scene goes.
             s.userHome = std::make_shared<HomeAt>(s.fw);
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s, u"--remove-empty-folders"_s},
         1,
         {u"is your home folder"_s}},
        {"FirmwareFolderThatHoldsTheProgramFolderAtBackup",
         [](Scene& s) { s.OnlyList(u"Calc"_s, kCalcOnly); },
         {u"backup"_s, u"{home}/.."_s, u"--apps"_s, u"calc"_s},
         1,
         {u"holds the program's folder"_s},
         {},
         false,
         false,
         NoArchive},
        {"FirmwareFolderThatHoldsTheProgramFolderAtReturn",
         [](Scene& s) { BackedUpThenDeleted(s); },
         {u"restore"_s, u"{home}/.."_s, u"--apps"_s, u"calc"_s},
         1,
         {u"holds the program's folder"_s},
         {},
         false,
         false,
         [](const Scene& s, const CliRun&) { EXPECT_FALSE(s.tree.Exists(u"SYS"_s)); }},
        {"FirmwareFolderThatCannotBeRead",
         [](Scene& s) { s.Chmod(u"fw/SYS/bin"_s, 0); },
         {u"detect"_s, u"{fw}"_s},
         1,
         {u"SYS/bin"_s, u"Permission denied"_s},
         {},
         false,
         true},
        {"ReadOnlyFirmwareFolder",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // Read and execute but no write, as the ordinary user; removal must fail, and with no
             // removals listed Calcsoft must remain.
             s.Chmod(u"fw/SYS/bin"_s, 0555);
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s, kLeaveRegistration},
         1,
         {u"Calcsoft.exe"_s, u"Permission denied"_s},
         {},
         false,
         true},
        {"NamesInAnotherCase",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             ASSERT_TRUE(
                 QDir().rename(s.tree.Path(u"fw/SYS/bin/Calcsoft.exe"_s), s.tree.Path(u"fw/SYS/bin/CALCSOFT.EXE"_s)));
             ASSERT_TRUE(QDir().rename(s.tree.Path(u"fw/SYS/bin"_s), s.tree.Path(u"fw/SYS/BIN"_s)));
             ASSERT_TRUE(QDir().rename(s.tree.Path(u"fw/SYS"_s), s.tree.Path(u"fw/sys"_s)));
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s, kLeaveRegistration},
         0,
         {},
         {u"sys/BIN/CALCSOFT.EXE"_s}},
        {"NamesInOtherEncodings",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             const std::string bin = QFile::encodeName(s.tree.Path(u"fw/SYS/bin/"_s)).toStdString();
             // Raw bytes in file names; Qt's paths cannot name these files, hence WriteRaw.
             WriteRaw(bin + "\xff\xfe.dll", "not UTF-8");
             WriteRaw(bin + "\xcf\xf0\xe8.exe", "Windows-1251");
             WriteRaw(bin + "Calcsoft.exe\xff", "a near namesake");
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s, u"--remove-empty-folders"_s, kLeaveRegistration},
         0,
         {},
         {kCalcsoft},
         true,
         false,
         [](const Scene& s, const CliRun&) {
             // Qt cannot name these to remove them with the tree.
             const std::string bin = QFile::encodeName(s.tree.Path(u"fw/SYS/bin/"_s)).toStdString();
             // Succeeding in removing each file proves the deletion left it alone, and it also
             // clears what the tree's own clean-up cannot name.
             for (const char* name : {"\xff\xfe.dll", "\xcf\xf0\xe8.exe", "Calcsoft.exe\xff"})
                 EXPECT_EQ(::unlink((bin + name).c_str()), 0) << "a file no list names is gone";
         }},

        // The program folder, the disk and the archiver.
        {"ReadOnlyProgramFolderAtListCreation",
         [](Scene& s) { s.Chmod(u"home"_s, 0555); },
         {u"create-list"_s, u"mine"_s, u"{fw}/SYS"_s},
         1,
         {u"MyApp"_s, u"Permission denied"_s},
         {},
         false,
         true,
         [](const Scene& s, const CliRun&) { EXPECT_FALSE(s.tree.Exists(u"home/MyApp"_s)); }},
        {"ReadOnlyProgramFolderAtBackup",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // As the ordinary user the command cannot create anything inside home, so the backup
             // fails and no archive appears.
             s.Chmod(u"home"_s, 0555);
         },
         {u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"Permission denied"_s},
         {},
         false,
         true,
         NoArchive},
        {"ReadOnlyBackFolderAtBackup",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             s.tree.MakeDir(u"home/back"_s);
             // The back folder exists but cannot be written, so the error must name it.
             s.Chmod(u"home/back"_s, 0555);
         },
         {u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"back"_s},
         {},
         false,
         true,
         NoArchive},
        {"ArchiverThatCrashes",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // The shell sends SIGSEGV to itself, so the archiver ends by a signal rather than
             // with an exit status.
             s.Archiver("kill -SEGV $$");
         },
         {u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"crashed"_s},
         {},
         false,
         false,
         NoArchive},
        {"ArchiverThatIsNoProgram",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // The setting names a plain text file outside; the error must name that file, and the
             // file must stay unchanged.
             s.Setting(u"Archiver="_s + s.out + u"/secret"_s);
         },
         {u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"secret"_s},
         {},
         false,
         false,
         NoArchive},

        {"PartialFileThatAKilledReturnLeftInTheFirmware",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // A note of NUL-ended paths, first the firmware folder and then SYS/bin; the partial
             // file in SYS/bin is the only entry the backup may remove, and it must report that
             // and delete the note.
             s.tree.Write(u"home/back/.vestrane-put-back"_s,
                          QFile::encodeName(s.fw) + '\0' + QFile::encodeName(s.fw + u"/SYS/bin"_s) + '\0');
             s.tree.Write(u"fw/SYS/bin/.vst-Ab12Cd"_s, "half a file");
         },
         {u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         0,
         {u"removed"_s, u".vst-Ab12Cd"_s, u"interrupted Return"_s},
         {u"SYS/bin/.vst-Ab12Cd"_s},
         false,
         false,
         [](const Scene& s, const CliRun&) { EXPECT_FALSE(s.tree.Exists(u"home/back/.vestrane-put-back"_s)); }},

        {"PutBackNoteNamingFoldersOutsideTheFirmware",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // The same partial-file name outside, which must survive.
             s.tree.Write(u"fw-out/.vst-Ab12Cd"_s, "the user's");
             s.tree.Write(u"fw-out/keep/.vst-Ab12Cd"_s, "the user's");
             ASSERT_TRUE(QFile::link(s.out, s.tree.Path(u"fw/SYS/lnk"_s)));
             QByteArray note;
             // After the firmware come five folders: the outside itself, a climb to it, a link to
             // it, a folder below that link, and a relative path. The expected message counts all
             // five left alone.
             for (const QString& folder :
                  {s.fw, s.out, s.fw + u"/../fw-out"_s, s.fw + u"/SYS/lnk"_s, s.fw + u"/SYS/lnk/keep"_s, u"fw-out"_s})
                 note += QFile::encodeName(folder) + '\0';
             s.tree.Write(u"home/back/.vestrane-put-back"_s, note);
         },
         {u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         0,
         {u"left alone 5 folder(s)"_s, u"(reached through a link)"_s},
         {},
         false,
         false,
         [](const Scene& s, const CliRun&) { EXPECT_FALSE(s.tree.Exists(u"home/back/.vestrane-put-back"_s)); }},
        {"PutBackNoteOfAnotherFolder",
         [](Scene& s) {
             // As a note naming the system's temporary folder as its firmware would.
             s.OnlyList(u"Calc"_s, kCalcOnly);
             s.tree.Write(u"fw-out/.vst-Ab12Cd"_s, "the user's");
             // Both the note's firmware and its folder are the outside folder, not the command's
             // firmware, so the partial file there must stay.
             s.tree.Write(u"home/back/.vestrane-put-back"_s,
                          QFile::encodeName(s.out) + '\0' + QFile::encodeName(s.out) + '\0');
         },
         {u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         0,
         {u"another firmware folder"_s},
         {},
         false,
         false,
         [](const Scene& s, const CliRun&) { EXPECT_FALSE(s.tree.Exists(u"home/back/.vestrane-put-back"_s)); }},
        {"PutBackNoteOfAMegabyte",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // After the firmware come two names of 1,048,576 bytes each. The message must show a
             // name cut short (ending "bbb...") and stay under 2000 characters.
             s.tree.Write(u"home/back/.vestrane-put-back"_s, QFile::encodeName(s.fw) + '\0' + QFile::encodeName(s.fw) +
                                                                 '/' + QByteArray(1 << 20, 'a') + '\0' +
                                                                 QByteArray(1 << 20, 'b') + '\0');
         },
         {u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         0,
         {u"left alone 1 folder(s)"_s, u"bbb..."_s},
         {},
         false,
         false,
         [](const Scene& s, const CliRun& run) {
             // A message quoting the whole note would be over a megabyte long.
             EXPECT_LT(run.err.size(), 2000) << "a message of the note's size";
             EXPECT_FALSE(s.tree.Exists(u"home/back/.vestrane-put-back"_s));
         }},
        {"PutBackNoteThatIsAFolder",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // An empty folder where the note should be is reported and removed.
             s.tree.MakeDir(u"home/back/.vestrane-put-back"_s);
         },
         {u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         0,
         {u"is not a note"_s, u"a folder"_s, u"removed"_s},
         {},
         false,
         false,
         [](const Scene& s, const CliRun&) { EXPECT_FALSE(s.tree.Exists(u"home/back/.vestrane-put-back"_s)); }},
        {"PutBackNoteThatIsAFolderWithFilesInIt",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // A folder holding a file of the user's is reported but kept with its contents.
             s.tree.Write(u"home/back/.vestrane-put-back/mine"_s, "the user's");
         },
         {u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         0,
         {u"is a folder"_s, u"remove it"_s},
         {},
         false,
         false,
         [](const Scene& s, const CliRun& run) {
             EXPECT_FALSE(run.err.contains(u"removed"_s)) << run.err.toStdString();
             EXPECT_EQ(s.tree.Read(u"home/back/.vestrane-put-back/mine"_s), "the user's");
         }},

        {"TwoCommandsAtOnce",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             // A timeout of 0 takes the lock at once; held in the scene, it is kept through the
             // run, so the command finds the program folder locked.
             s.held = std::make_shared<ProgramFolderLock>(ProgramFolder(s.home), std::chrono::milliseconds(0));
         },
         {u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"Another command is working in the program folder"_s},
         {},
         false,
         false,
         NoArchive},

        // Archives at Return. The firmware lacks Calcsoft.exe before each.
        {"DamagedArchiveAtReturn",
         [](Scene& s) {
             BackedUpThenDeleted(s);
             QFile archive(s.tree.Path(u"home/back/Calc.rsis"_s));
             ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
             QByteArray bytes = archive.readAll();
             // Inverts 16 bytes from the middle; for an archive of 1000 bytes that is indices 500
             // to 515. The length stays the same, so the file is overwritten in place.
             for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 16 && i < bytes.size(); ++i)
                 bytes[i] = ~bytes[i];
             archive.seek(0);
             archive.write(bytes);
         },
         {u"restore"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"damaged"_s, u"nothing was restored"_s}},
        {"ZipEntryNameFlippedInItsLocalHeader",
         [](Scene& s) {
             BackedUpThenDeleted(s);
             // One bit: the local header, which a stream reader believes,
             // says Calcsoft.dxe; the central directory still says .exe.
             QByteArray bytes = s.tree.Read(u"home/back/Calc.rsis"_s);
             // The first match lies in the local header, which comes before the central directory
             // in a zip.
             const qsizetype at = bytes.indexOf("Calcsoft.exe");
             ASSERT_GE(at, 0);
             // Index 9 of "Calcsoft.exe" is the 'e' after the dot; 'e' XOR 1 is 'd', which gives
             // "Calcsoft.dxe".
             bytes[at + 9] = static_cast<char>(bytes[at + 9] ^ 0x01);
             s.tree.Write(u"home/back/Calc.rsis"_s, bytes);
         },
         {u"restore"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"damaged"_s, u"Calcsoft.dxe"_s, u"nothing was restored"_s},
         {},
         false,
         false,
         VerifyFails(u"damaged"_s)},
        {"ZipCutInsideItsCentralDirectory",
         [](Scene& s) {
             BackedUpThenDeleted(s);
             const QByteArray bytes = s.tree.Read(u"home/back/Calc.rsis"_s);
             // Drops the last 30 bytes: more than the 22 bytes of a zip's smallest end record, so
             // the cut reaches into the central directory.
             s.tree.Write(u"home/back/Calc.rsis"_s, bytes.first(bytes.size() - 30));
         },
         {u"restore"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"ends early"_s, u"nothing was restored"_s},
         {},
         false,
         false,
         VerifyFails(u"ends early"_s)},
        {"ArchiveEntriesThatClimbOut",
         [](Scene& s) {
             BackedUpThenDeleted(s);
             // Climbing names and an absolute one; the outside snapshot must be unchanged, and the
             // error must name the entries.
             WriteZip(s.tree.Path(u"home/back/Calc.rsis"_s),
                      {{"../../fw-out/evil", "evil"},
                       {"SYS/../../../fw-out/evil2", "evil"},
                       {QFile::encodeName(s.out).toStdString() + "/evil3", "evil"}});
         },
         {u"restore"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"evil"_s}},
        {"AnotherArchiverExtractsALinkLeadingOut",
         [](Scene& s) {
             // The archive's own refusal to write through the link (bsdtar's)
             // leaves the outside file to be found through it.
             s.OnlyList(u"Calc"_s, kCalcOnly);
             QDir().mkpath(s.tree.Path(u"home/back"_s));
             // First a link SYS/lnk to the outside folder, then a file through that link.
             WriteZip(s.tree.Path(u"home/back/Calc.rsis"_s),
                      {{"SYS/lnk", {}, QFile::encodeName(s.out).toStdString()}, {"SYS/lnk/secret", "evil"}});
             // Called as "x -o+ archive folder" (the order ZipBombTest uses), so $3 is the archive
             // and $4 the destination; any other call ends with the failed test's non-zero status.
             s.Archiver(R"([ "$1" = x ] && exec bsdtar -xf "$3" -C "$4")");
         },
         {u"restore"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"SYS/lnk/secret"_s, u"the archiver made SYS/lnk a link"_s}},
        {"EncryptedRar5ArchiveAtReturn",
         [](Scene& s) { ArchiveFrom(s, "rar5_encrypted.rar"); },
         {u"restore"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"is encrypted"_s, u"nothing was restored"_s}},
        {"RarArchiveWithEncryptedNamesAtReturn",
         [](Scene& s) { ArchiveFrom(s, "rar4_encrypted_filenames.rar"); },
         {u"restore"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"is encrypted"_s, u"nothing was restored"_s}},
        {"MalformedArchiveAtReturn",
         [](Scene& s) { ArchiveFrom(s, "rar5_bad_tables.rar"); },
         {u"restore"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"damaged"_s}},
        {"ZipBombAtReturn",
         [](Scene& s) {
             BackedUpThenDeleted(s);
             // 48 MiB of zeros as Calcsoft.exe, far past the 1 MiB floor that ShortLimits sets.
             WriteZip(s.tree.Path(u"home/back/Calc.rsis"_s), {{"SYS/bin/Calcsoft.exe", std::string(kBombSize, '\0')}});
         },
         {u"restore"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"unpacks to more than"_s, u"nothing was restored"_s}},
        {"ArchiveWhoseReadingStallsAtReturn",
         [](Scene& s) {
             BackedUpThenDeleted(s);
             // Held in the scene so the archive cannot be opened during the run; ShortLimits makes
             // the wait 2 seconds, as the expected message says.
             s.stalled = std::make_shared<StalledOpen>(s.tree.Path(u"home/back/Calc.rsis"_s));
         },
         {u"restore"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"no progress for 2 seconds"_s, u"nothing was restored"_s},
         {},
         false,
         false,
         NothingLeftBehind},

        // Package stubs.
        {"StubTargetsOnAnotherDriveOrClimbingOut",
         [](Scene& s) {
             // Only the z: target is allowed: each other target must be reported with its reason,
             // and the list the command makes must hold only "\sys\bin\evil.dll".
             Stub(s, u"evil.sis"_s,
                  {u"z:\\sys\\bin\\evil.dll"_s, u"e:\\sys\\bin\\Calcsoft.exe"_s, u"!:\\..\\fw-out\\secret"_s,
                   u"\\..\\fw-out\\secret"_s, u"c:\\"_s, u"z:\\.."_s, u"!:"_s, u"z:\\SYS\\bin\\"_s});
         },
         {u"packages"_s, u"{fw}"_s, u"--as-list"_s, u"Evil"_s, u"evil"_s},
         0,
         {u"evil.sis: target e:\\sys\\bin\\Calcsoft.exe left out: on drive e:"_s,
          u"target !:\\..\\fw-out\\secret left out: climbs"_s,
          u"target \\..\\fw-out\\secret left out: names no drive"_s, u"target c:\\ left out: names the drive's root"_s,
          u"target z:\\.. left out: climbs"_s, u"target !: left out: names no path"_s,
          u"target z:\\SYS\\bin\\ left out: names a folder"_s},
         {},
         false,
         false,
         [](const Scene& s, const CliRun&) {
             EXPECT_EQ(LoadListFile(s.home + u"/MyApp/Evil.txt"_s), QStringList{u"\\sys\\bin\\evil.dll"_s});
             // Deleting with that list must leave Calcsoft, named by the e: target, and the
             // outside secret untouched.
             const CliRun removal = s.Cli({u"delete"_s, u"{fw}"_s, u"--user-lists"_s, u"Evil"_s});
             EXPECT_EQ(removal.status, 0) << removal.err.toStdString();
             EXPECT_TRUE(s.tree.IsFile(u"fw/"_s + kCalcsoft)) << "a file of another drive's path was deleted";
             EXPECT_TRUE(s.tree.IsFile(u"fw-out/secret"_s));
         }},
        {"StubFolderThatIsALinkLeadingOut",
         [](Scene& s) {
             ASSERT_TRUE(QDir().rename(s.tree.Path(u"fw/system/install"_s), s.out + u"/install"_s));
             // The install folder now lies outside behind a link, and the error must name the
             // link.
             ASSERT_TRUE(QFile::link(s.out + u"/install"_s, s.tree.Path(u"fw/system/install"_s)));
         },
         {u"packages"_s, u"{fw}"_s},
         1,
         {u"/fw/system/install is a link that leads out of the firmware folder"_s}},
        {"StubNamedWithBackslashesThatWouldClimbOut",
         [](Scene& s) { Stub(s, u"..\\..\\..\\fw-out\\evil.sis"_s, {u"z:\\sys\\bin\\evil.dll"_s}); },
         {u"packages"_s, u"{fw}"_s},
         1,
         {u"evil.sis: its name holds a backslash, which no file name of the firmware can"_s},
         {},
         false,
         false,
         [](const Scene&, const CliRun& run) {
             // The name is one file inside install, so no path check may report it as leading out.
             EXPECT_FALSE(run.err.contains(u"leads out"_s)) << run.err.toStdString();
         }},
        {"PackageNameWithControlCharacters",
         [](Scene& s) {
             // The file name holds an escape sequence; the package name holds a newline, terminal
             // sequences, a bell, a NUL and U+009B.
             Stub(s, u"evil\x1b[2J.sis"_s, {u"z:\\sys\\bin\\evil.dll"_s},
                  u"evil\nline\x1b]0;title\x07\x1b[2J\0nul\u009b"_s);
         },
         {u"packages"_s, u"{fw}"_s},
         0,
         {},
         {},
         false,
         false,
         [](const Scene&, const CliRun& run) {
             // Each control character must appear escaped in the listing, e.g. the newline as "\n"
             // and ESC as "\x1b".
             EXPECT_TRUE(run.out.contains(u"  evil\\nline\\x1b]0;title\\x07\\x1b[2J\\x00nul\\x9b  1.2.3  "_s))
                 << run.out.toStdString();
             EXPECT_TRUE(run.out.contains(u"  evil\\x1b[2J.sis\n"_s)) << run.out.toStdString();
             // Only the newlines that end lines may be raw; U+009B belongs to the Other_Control
             // category too, so it is caught as well.
             for (const QChar c : run.out + run.err)
                 EXPECT_TRUE(c == u'\n' || c.category() != QChar::Other_Control)
                     << "raw control character " << int{c.unicode()};
         }},
        {"PackageNameWithControlCharactersInDeletesRefusal",
         [](Scene& s) {
             s.OnlyList(u"Calc"_s, kCalcOnly);
             s.tree.Write(u"fw/SYS/bin/evil.dll"_s, "x");
             // The stub claims Calcsoft.exe, so deleting Calc must be refused with the package's
             // escaped name, its uid, the count "1/2" and the path.
             Stub(s, u"evil.sis"_s, {u"z:\\sys\\bin\\Calcsoft.exe"_s, u"z:\\sys\\bin\\evil.dll"_s},
                  u"evil\nline\x1b[2J"_s);
         },
         {u"delete"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s},
         1,
         {u"evil\\nline\\x1b[2J (0x2000BEEF), 1/2: \\sys\\bin\\Calcsoft.exe"_s},
         {},
         false,
         false,
         [](const Scene&, const CliRun& run) {
             for (const QChar c : run.out + run.err)
                 EXPECT_TRUE(c == u'\n' || c.category() != QChar::Other_Control)
                     << "raw control character " << int{c.unicode()};
         }},
    };
    return rows;
}

/// Sets the archiver's limits low for one test: the wait for a decoder that
/// stands still, and the floor of what an archive may unpack to.
class ShortLimits {
public:
    // Set in this process's environment, so programs started afterwards inherit them: a 2-second
    // stall limit and an unpack floor of 1,048,576 bytes.
    ShortLimits() {
        ::setenv("VESTRANE_RAR_STALL_SECONDS", "2", 1);
        ::setenv("VESTRANE_RAR_UNPACK_FLOOR", "1048576", 1);
    }
    // Unset so that later tests see the archiver's defaults.
    ~ShortLimits() {
        ::unsetenv("VESTRANE_RAR_STALL_SECONDS");
        ::unsetenv("VESTRANE_RAR_UNPACK_FLOOR");
    }
};

class HostileTest : public ::testing::TestWithParam<Row> {
    // Constructed before each row's body and destroyed after it, so every row runs with the short
    // limits.
    ShortLimits limits;
};

TEST_P(HostileTest, ClearErrorNothingLostNothingOutsideChanged) {
    const Row& row = GetParam();
    Scene scene;
    // Arrange changes the scene before any snapshot, so its changes form the baseline the command
    // is held to.
    if (row.arrange) row.arrange(scene);
    // An ASSERT or GTEST_SKIP inside arrange returns only from the lambda, so the row stops here
    // instead of running the command.
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    // Ownership changes after arrange, so files it made are given over too; snapshots hold no
    // owners, so this does not show in them.
    if (row.ordinaryUser) GiveTreeToOrdinaryUser(scene.tree.Root());
    const Snapshot firmware = Take(scene.fw);
    const Snapshot outside = Take(scene.out);
    // The shipped lists, so a command that rewrote them fails the row even when the firmware is
    // fine.
    const Snapshot lists = Take(scene.home + u"/SISDel"_s);

    const CliRun run = row.ordinaryUser ? CliAsOrdinaryUser(scene, row.command) : scene.Cli(row.command);

    EXPECT_EQ(run.status, row.status) << run.err.toStdString();
    for (const QString& message : row.messages)
        EXPECT_TRUE(run.err.contains(message))
            << "\"" << message.toStdString() << "\" not in: " << run.err.toStdString();
    EXPECT_EQ(Take(scene.out), outside) << "something outside the firmware changed";
    EXPECT_EQ(Take(scene.home + u"/SISDel"_s), lists) << "the shipped lists changed";
    const Snapshot after = Take(scene.fw);
    // Every entry from before must be gone if the row lists it, or else be unchanged; only an
    // entry recorded as "dir" is excused, and only when foldersMayGo is set.
    for (const auto& [path, was] : firmware) {
        const bool gone = row.removed.contains(path);
        const auto now = after.find(path);
        if (gone) {
            EXPECT_EQ(now, after.end()) << path.toStdString() << " should have been removed";
        } else if (!(row.foldersMayGo && was == "dir")) {
            EXPECT_TRUE(now != after.end() && now->second == was) << path.toStdString() << " was lost or changed";
        }
    }
    // Anything new fails the row, such as a file a failing Return put back or a leftover partial
    // file.
    for (const auto& [path, now] : after)
        EXPECT_TRUE(firmware.count(path) != 0) << path.toStdString() << " appeared in the firmware";
    if (row.afterwards) row.afterwards(scene, run);
}

// The row's name becomes the test's name, so rows are reported and filtered by name.
INSTANTIATE_TEST_SUITE_P(Cases, HostileTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& param) { return std::string(param.param.name); });

// A full disk, on a small file system of its own where the machine allows
// mounting one (the injected failure of staging is in BackupTest).
class FullDiskTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the scene exists first and the 3 MiB disk is then
    // mounted over its home, hiding what the scene copied there.
    FullDiskTest() : disk(scene.home, "3m") {}
    void SetUp() override {
        // Skipping here, before anything is copied, leaves the scene's own home as it was.
        if (!disk.Mounted()) GTEST_SKIP() << "this machine does not allow mounting a small file system";
        // The mount covered the copy the scene's constructor made, so the lists are copied again
        // onto the small disk.
        scene.tree.CopyIn(QStringLiteral(VESTRANE_PROGRAM_DIR "/SISDel"), u"home/SISDel"_s);
        scene.OnlyList(u"Calc"_s, kCalcOnly);
    }

    Scene scene;
    SmallDisk disk;
};

TEST_F(FullDiskTest, BackupFailsNamingTheReasonAndKeepsTheOldArchiveAndTheFirmware) {
    const CliRun first = scene.Cli({u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    const QByteArray oldArchive = scene.tree.Read(u"home/back/Calc.rsis"_s);
    // The archive that a failed later backup must leave unchanged.
    ASSERT_FALSE(oldArchive.isEmpty());
    // Bigger than what is left: first the staging copy fails, then (once it
    // fits) the archive's.
    for (const qsizetype size : {qsizetype{4} << 20, qsizetype{1800} << 10}) {
        SCOPED_TRACE(size);
        // The firmware lies outside the small disk; only the command's writes under home run
        // short. 4,194,304 bytes exceed the whole 3,145,728-byte disk; 1,843,200 bytes of noise
        // fit once, but do not compress, so a copy plus an archive of about the same size cannot
        // both fit.
        scene.tree.Write(u"fw/"_s + kCalcsoft, Noise(size, 3));
        const Snapshot firmware = Take(scene.fw);
        const CliRun run = scene.Cli({u"backup"_s, u"{fw}"_s, u"--apps"_s, u"calc"_s});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(u"No space left on device"_s)) << run.err.toStdString();
        // Neither failure may touch the firmware.
        EXPECT_EQ(Take(scene.fw), firmware);
        EXPECT_EQ(scene.tree.Read(u"home/back/Calc.rsis"_s), oldArchive);
    }
}

TEST_F(FullDiskTest, ListCreationFailsNamingTheReasonAndKeepsTheOldList) {
    const CliRun first = scene.Cli({u"create-list"_s, u"mine"_s, u"{fw}/Private"_s});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    const QByteArray oldList = scene.tree.Read(u"home/MyApp/mine.txt"_s);
    // Filled only after the first list exists, so only the second command finds the disk full.
    disk.Fill();
    const CliRun run = scene.Cli({u"create-list"_s, u"mine"_s, u"{fw}/SYS"_s});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(u"No space left on device"_s)) << run.err.toStdString();
    // The old list must survive a replacement that could not be written.
    EXPECT_EQ(scene.tree.Read(u"home/MyApp/mine.txt"_s), oldList);
}

// An archiver that hangs: Ctrl+C stops it, and nothing is lost.
TEST(HangingArchiverTest, CtrlCStopsItAndLeavesTheFirmwareAndNoArchive) {
    Scene scene;
    scene.OnlyList(u"Calc"_s, kCalcOnly);
    // The archiver would sleep for 60 seconds, so only the interrupt can end the run within 20.
    scene.Archiver("exec sleep 60");
    const Snapshot firmware = Take(scene.fw);
    std::atomic<bool> interrupt{false};
    // Acts as a Ctrl+C after 700 ms; joined before the checks, so the thread never outlives the
    // flag it captures by reference.
    std::thread press([&interrupt] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        interrupt = true;
    });
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const auto start = std::chrono::steady_clock::now();
    // Runs the command in this process through RunCli, which watches the flag it is given.
    const int status =
        RunCli({u"--home"_s, scene.home, u"backup"_s, scene.fw, u"--apps"_s, u"calc"_s}, outStream, errStream,
               ProgramFolder(QStringLiteral(VESTRANE_PROGRAM_DIR)), CliTerminal{false, 80, &interrupt});
    press.join();
    errStream.flush();
    EXPECT_EQ(status, kExitCancelled) << err.toStdString();
    // Far below the archiver's 60 seconds, so the run did not wait for the sleep to end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(Take(scene.fw), firmware);
    EXPECT_FALSE(scene.tree.Exists(u"home/back/Calc.rsis"_s));
}

// Ctrl+C once the archiver has put the archive in place, while it cleans
// up: the archive is whole, so it is kept and named as written.
TEST(HangingArchiverTest, CtrlCOnceTheArchiveIsWrittenKeepsItAndNamesIt) {
    Scene scene;
    scene.OnlyList(u"Calc"_s, kCalcOnly);
    const QString written = scene.tree.Path(u"written"_s);
    // Makes a real archive with the shipped archiver, then creates `written` to signal that it is
    // done, then hangs; the paths are quoted because they may hold spaces.
    scene.Archiver("\"" VESTRANE_PROGRAM_DIR "/vestrane-rar\" \"$@\" >/dev/null\n: > \"" + QFile::encodeName(written) +
                   "\"\nexec sleep 60");
    std::atomic<bool> interrupt{false};
    std::thread press([&] {
        // Waits at most 400 × 50 ms = 20 seconds for the archive, then interrupts whether or not
        // it appeared.
        for (int i = 0; i < 400 && !QFile::exists(written); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        interrupt = true;
    });
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int status =
        RunCli({u"--home"_s, scene.home, u"backup"_s, scene.fw, u"--apps"_s, u"calc"_s}, outStream, errStream,
               ProgramFolder(QStringLiteral(VESTRANE_PROGRAM_DIR)), CliTerminal{false, 80, &interrupt});
    press.join();
    outStream.flush();
    errStream.flush();
    EXPECT_EQ(status, kExitCancelled) << err.toStdString();
    // The archive is named on stdout even though the run ends as cancelled.
    EXPECT_TRUE(out.contains(u"Calc.rsis"_s)) << "named as written: " << out.toStdString();
    const ArchiveContents contents = ReadBackArchive(QStringLiteral(VESTRANE_PROGRAM_DIR "/vestrane-rar"),
                                                     scene.tree.Path(u"home/back/Calc.rsis"_s));
    EXPECT_TRUE(contents.Readable()) << contents.error.toStdString();
    EXPECT_TRUE(contents.files.contains(kCalcsoft));
    // A whole archive must be kept under its own name, not set aside under a ".bad" name.
    EXPECT_FALSE(scene.tree.Exists(u"home/back/Calc.rsis.bad"_s));
}

// The archiver itself stops a zip bomb at its limit and keeps nothing of
// the entry it was writing.
TEST(ZipBombTest, TheArchiverStopsAtItsLimitAndLeavesNothingOutside) {
    const ShortLimits limits;
    Scene scene;
    const QString bomb = scene.tree.Path(u"bomb.zip"_s);
    // The order matters: "small" comes before the bomb and must be kept, while "after" must never
    // be reached.
    WriteZip(bomb, {{"small", "fine"}, {"zeros", std::string(kBombSize, '\0')}, {"after", "never reached"}});
    const QString into = scene.tree.Path(u"into"_s);
    QDir().mkpath(into);
    const Snapshot outside = Take(scene.out);
    QProcess archiver;
    // Called directly with the same argument order the hostile archiver script expects.
    archiver.start(QStringLiteral(VESTRANE_PROGRAM_DIR "/vestrane-rar"), {u"x"_s, u"-o+"_s, bomb, into});
    ASSERT_TRUE(archiver.waitForFinished(60000));
    EXPECT_EQ(archiver.exitCode(), 2);
    EXPECT_TRUE(archiver.readAllStandardError().contains("unpacks to more than"));
    // The bomb's partly written entry is removed and nothing after it is written.
    EXPECT_EQ(Take(into), (Snapshot{{u"small"_s, "file:fine"}}));
    EXPECT_EQ(Take(scene.out), outside);
}

// Killed in the middle, then run again: every file is in the firmware or in
// a whole archive, nothing half-written is left as if whole, and the next run
// clears what the killed one left.
void KillMidway(const Scene& scene, const QStringList& arguments) {
    // Started as its own process so that it can be killed like a power cut.
    QProcess cli;
    cli.start(QStringLiteral(VESTRANE_PROGRAM_DIR "/vestrane-cli"), QStringList{u"--home"_s, scene.home} + arguments);
    ASSERT_TRUE(cli.waitForStarted());
    const QString pidFile = scene.tree.Path(u"archiver.pid"_s);
    // The file exists a moment before the pid is in it, and kill(0) would
    // end this test's whole process group: wait for the pid itself.
    pid_t archiver = 0;
    // Up to 200 × 50 ms = 10 seconds; toInt gives 0 for a missing, empty or unfinished file, so a
    // pid counts only once it is whole.
    for (int i = 0; i < 200 && archiver <= 0; ++i) {
        archiver = scene.tree.Read(u"archiver.pid"_s).trimmed().toInt();
        if (archiver <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(archiver, 0) << "the archiver never started";
    // SIGKILL: the command gets no chance to clean up.
    cli.kill();
    cli.waitForFinished();
    // The archiver dies with everything else when the power goes.
    ::kill(archiver, SIGKILL);
    // Removed so the next call reads only the new archiver's pid.
    QFile::remove(pidFile);
}

TEST(KilledRunTest, BackupAndReturnKilledMidwayLoseNothingAndTheNextRunsAreWhole) {
    Scene scene;
    scene.OnlyList(u"Calc"_s, kCalcOnly);
    const QStringList backup{u"backup"_s, scene.fw, u"--apps"_s, u"calc"_s};
    const QStringList restore{u"restore"_s, scene.fw, u"--apps"_s, u"calc"_s};
    // The untouched firmware, which the final Return must reproduce exactly.
    const Snapshot whole = Take(scene.fw);
    ASSERT_EQ(scene.Cli(backup).status, 0);
    // The archive that the killed backup must leave unchanged.
    const QByteArray archive = scene.tree.Read(u"home/back/Calc.rsis"_s);

    // The archiver writes its pid and then hangs, so the command is killed while it waits on it.
    scene.Archiver("echo $$ > '" + QFile::encodeName(scene.tree.Path(u"archiver.pid"_s)) + "'; exec sleep 60");
    KillMidway(scene, backup);
    EXPECT_EQ(Take(scene.fw), whole);
    EXPECT_EQ(scene.tree.Read(u"home/back/Calc.rsis"_s), archive);

    ASSERT_TRUE(QFile::remove(scene.tree.Path(u"fw/"_s + kCalcsoft)));
    const Snapshot trimmed = Take(scene.fw);
    KillMidway(scene, restore);
    // A Return killed midway may leave nothing, half-written or whole, in the firmware.
    EXPECT_EQ(Take(scene.fw), trimmed);

    // config.ini holds only the Archiver line, since Setting rewrites the whole file, so removing
    // it brings back the default archiver.
    ASSERT_TRUE(QFile::remove(scene.tree.Path(u"home/config.ini"_s)));
    const CliRun restored = scene.Cli(restore);
    EXPECT_EQ(restored.status, 0) << restored.err.toStdString();
    // The restore after the kill brings back exactly what the first backup saved.
    EXPECT_EQ(Take(scene.fw), whole);
    const CliRun again = scene.Cli(backup);
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(
        ReadBackArchive(QStringLiteral(VESTRANE_PROGRAM_DIR "/vestrane-rar"), scene.tree.Path(u"home/back/Calc.rsis"_s))
            .Readable());
    // Run folders from the killed runs must have been cleared by the later runs.
    for (const auto& [path, kind] : Take(scene.tree.Path(u"home/temp"_s)))
        EXPECT_FALSE(path.startsWith(u"vestrane-run-"_s)) << "left behind: " << path.toStdString();
    for (const auto& [path, kind] : Take(scene.tree.Path(u"home/back"_s)))
        EXPECT_EQ(path, u"Calc.rsis"_s) << "left behind: " << path.toStdString();
}

// Settings and language files with broken lines, huge values and wrong
// encodings: reading never fails, a value that is no value of its key takes
// the default, and no text grows past the reader's limit.
TEST(HostileSettingsTest, BrokenHugeAndMisencodedFilesGiveDefaultsOrBoundedValues) {
    // 10 MiB of path, 100,000 nines (far past any integer type) and 5 MiB of message text.
    const QByteArray huge = "[KVL-config]\r\nFW_Path=" + QByteArray(10 * 1024 * 1024, 'p') +
                            "\r\nWidth=" + QByteArray(100000, '9') +
                            "\r\n[Msg]\r\nMsg_Done=" + QByteArray(5 * 1024 * 1024, 'd') + "\r\n";
    // Unclosed and doubled brackets, a key without '=', a double '=', empty lines and an embedded
    // NUL before a well-formed section.
    static const char kBroken[] =
        "[KVL-config\r\nWidth\r\n=5\r\n[Msg]]\r\nMsg_Done==\r\n\r\n[\r\n]\r\n\0[KVL-config]\r\nLang=2\r\n";
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"binary garbage", Noise(256 * 1024, 4)},
        {"huge values", huge},
        {"broken lines", QByteArray(kBroken, sizeof kBroken - 1)},
        {"UTF-16 big-endian without a mark", QByteArray("\0[\0M\0s\0g\0]\0\r\0\n\0M\0s\0g\0_\0D\0o\0n\0e\0=\0x", 34)},
        {"a lone UTF-16 mark and half a character", QByteArray("\xff\xfe[\0", 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.Write(u"file.ini"_s, c.bytes);
        const IniFile file(tree.Path(u"file.ini"_s));
        Settings settings;
        ReadPromptSettings(file, settings);
        ReadWindowSettings(file, settings);
        // 2047 is the limit checked for every text in this test; no case may yield more.
        EXPECT_LE(settings.firmwarePath.size(), 2047);
        if (c.bytes == huge) {
            // 100,000 nines are no value of Width, so it keeps the default.
            EXPECT_EQ(settings.mainWindowWidth, Settings{}.mainWindowWidth);
        }
        const HeldTexts held = ReadHeldTexts(file);
        // Each row of HeldReads names a member of HeldTexts through a pointer to member, so every
        // held text is checked.
        for (const HeldRead& row : HeldReads()) EXPECT_LE((held.*row.held).size(), 2047);
        // Done always has text, the default if the file gives none.
        EXPECT_FALSE(held.done.isEmpty());
    }
}

// Settings and language files that are no files at all: read as empty (every
// value its default) without waiting on a pipe or filling the memory, the
// reason kept to be reported, and never written over.
TEST(HostileSettingsTest, PipesDevicesAndHugeFilesAreNotReadAndSaySo) {
    TempTree tree;
    // A pipe, a link to an endless device, a folder and an oversized file, each named like a
    // settings file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.Path(u"pipe.ini"_s)).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, tree.Path(u"zeros.ini"_s)));
    tree.MakeDir(u"folder.ini"_s);
    {
        QFile huge(tree.Path(u"huge.ini"_s));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.write("[KVL-config]\r\nWidth=900\r\n") > 0);
        // Valid settings at the start, but one byte past kIniFileLimit, so the whole file is
        // refused and Width=900 is never read.
        ASSERT_TRUE(huge.resize(kIniFileLimit + 1));
    }
    for (const char* name : {"pipe.ini", "zeros.ini", "folder.ini", "huge.ini"}) {
        SCOPED_TRACE(name);
        IniFile file(tree.Path(QString::fromLatin1(name)));
        Settings settings;
        ReadPromptSettings(file, settings);
        ReadWindowSettings(file, settings);
        // Every value keeps its default.
        EXPECT_EQ(settings, Settings{});
        // The problem is kept and begins with the file's path, ready to be reported.
        EXPECT_TRUE(file.Problem().startsWith(tree.Path(QString::fromLatin1(name)) + u": "_s))
            << file.Problem().toStdString();
        EXPECT_FALSE(ReadHeldTexts(file).done.isEmpty());
        // Writing is refused with an Error, so none of these files is written over.
        EXPECT_THROW(file.WriteInteger(u"KVL-config"_s, u"Width"_s, 5), Error);
    }
    EXPECT_TRUE(QFileInfo(tree.Path(u"zeros.ini"_s)).isSymLink());
    // Neither the link nor the oversized file was replaced or truncated.
    EXPECT_EQ(QFileInfo(tree.Path(u"huge.ini"_s)).size(), kIniFileLimit + 1);
}

// Run without HOME, or with it empty, an installed program put its data
// folders at "/" ("//.local/share/vestrane"): the home folder then comes
// from the password database. The layout is tried as the ordinary user,
// whose home cannot be made, so nothing is written for real.
TEST(HostileHomeTest, WithoutHomeTheDataFoldersGoUnderTheUsersHomeFromThePasswordDatabase) {
    TempTree tree;
    // Marks prog as an installed program whose data lives in the user's home.
    tree.Write(u"prog/user-data-in-home"_s, "");
    const QString prog = tree.Path(u"prog"_s);
    const auto pwHome = [] {
        // The password database's home for the real user id, with the path cleaned the same way
        // HomeFolder's result is compared.
        const passwd* entry = ::getpwuid(::getuid());
        return entry != nullptr ? QDir::cleanPath(QFile::decodeName(entry->pw_dir)) : QString();
    };
    // Once with HOME unset and once with it set to the empty string.
    for (const std::optional<QString>& home : {std::optional<QString>(), std::optional<QString>(QString())}) {
        SCOPED_TRACE(home ? "empty" : "unset");
        const HomeAt without(home);
        EXPECT_EQ(HomeFolder(), pwHome());
        // Only root can switch to the ordinary user, who cannot create the layout in its home, so
        // the paths are computed and nothing is written.
        if (::geteuid() != 0) continue;  // as anyone else, the layout would be made in that home
        const int status = test::AsOrdinaryUser([&] {
            ::unsetenv("XDG_DATA_HOME");
            ::unsetenv("XDG_CONFIG_HOME");
            const ProgramFolder folder = ProgramFolder::ForInstalled(prog);
            const bool data = folder.Path() == pwHome() + u"/.local/share/vestrane"_s;
            const bool config = folder.File(u"config.ini"_s) == pwHome() + u"/.config/vestrane/config.ini"_s;
            // 1 for a wrong data folder plus 2 for a wrong settings file, so 3 means both were
            // wrong.
            return (data ? 0 : 1) + (config ? 0 : 2);
        });
        EXPECT_EQ(status, 0);
    }
    const HomeAt elsewhere(u"/elsewhere//home/"_s);
    // Doubled and trailing slashes are removed from $HOME.
    EXPECT_EQ(HomeFolder(), u"/elsewhere/home"_s);
}

// A language file named "..\..\outside\evil.lng" in the language folder was
// read from outside the program folder. A name never leads out of the
// folder: a backslash is part of the file's name, a "/" or a NUL names no
// file at all.
TEST(HostileSettingsTest, LanguageNamesThatWouldClimbOutNameAFileInTheFolderOrNone) {
    TempTree tree;
    tree.Write(u"outside/evil.lng"_s, "[Lbl]\r\nList=Outside\r\n");
    tree.MakeDir(u"home/lang"_s);
    // One file, directly in the language folder, whose name happens to contain backslashes.
    const QString inside = tree.Path(u"home/lang"_s) + u"/..\\..\\outside\\evil.lng"_s;
    test::WriteBytes(inside, "[Lbl]\r\nList=Inside\r\n");
    const ProgramFolder program(tree.Path(u"home"_s));
    RealFileSystem fs;
    // The name is reported without ".lng" and with its backslashes kept.
    EXPECT_EQ(FindLanguageNames(fs, program), QStringList{u"..\\..\\outside\\evil"_s});

    const struct {
        QString name;
        QString path;
        QString list;  // what its List text reads
    } cases[] = {
        {u"..\\..\\outside\\evil"_s, inside, u"Inside"_s},
        {u"../../outside/evil"_s, QString(), QString()},
        {u"..\\../../outside/evil"_s, QString(), QString()},
        {u"evil"_s + QChar(u'\0') + u"/../../../outside/evil"_s, QString(), QString()},
    };
    // A name with backslashes names that file in the folder; a name holding '/' or a NUL gives an
    // empty path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = LanguageFilePath(program, c.name);
        EXPECT_EQ(path, c.path);
        // An empty path reads as the default, so "Outside" can never appear in any case.
        EXPECT_EQ(IniFile(path).ReadString(u"Lbl"_s, u"List"_s, {}), c.list);
    }
}

}  // namespace
}  // namespace vestrane
