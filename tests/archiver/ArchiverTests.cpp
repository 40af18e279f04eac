// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiverTestSupport.h"
#include "archiver/Archiver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace vestrane::archiver::test {
namespace {

using Tree = std::map<std::string, std::string>;

// std::mt19937 gives the same sequence for a seed on every platform, so each seed always yields
// the same bytes.
std::string RandomBytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFFu);
    return bytes;
}

// 1024 bytes: each value from 0 to 255, in order, four times over.
std::string AllByteValues() {
    std::string bytes;
    for (int round = 0; round < 4; ++round) {
        for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    }
    return bytes;
}

// Sets both access and modification time; AT_SYMLINK_NOFOLLOW changes a link itself, not its
// target. The ASSERT returns only from this helper.
void SetMtime(const fs::path& path, std::time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::time_t MtimeOf(const fs::path& path) {
    struct stat info {};
    // lstat, so a link reports its own time; -1 when the path cannot be read.
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mtim.tv_sec : -1;
}

std::vector<std::string> Names(const std::vector<ListedEntry>& listing) {
    std::vector<std::string> names;
    for (const ListedEntry& entry : listing) names.push_back(entry.name);
    return names;
}

std::map<std::string, std::string> FileContents(const std::vector<ListedEntry>& listing) {
    std::map<std::string, std::string> files;
    for (const ListedEntry& entry : listing) {
        // Only regular files; a name listed twice keeps the last entry's data.
        if (entry.kind == EntryKind::File) files[entry.name] = entry.data;
    }
    return files;
}

// A program folder as the caller has it: "back" for archives, "temp/<name>"
// for staging, the archiver started with the program folder as its current
// directory and the archive given relative to it.
class ArchiverTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test starts from its own empty temp_ with
    // only "back" present.
    void SetUp() override { fs::create_directories(Program() / "back"); }

    fs::path Program() const { return temp_.Path("program"); }
    fs::path Staging(const std::string& name = "app") const { return Program() / "temp" / name; }
    fs::path Archive(const std::string& name = "app") const { return Program() / "back" / (name + ".rsis"); }

    void Stage(const Tree& files, const std::string& name = "app") const {
        for (const auto& [relative, bytes] : files) WriteFile(Staging(name) / relative, bytes);
    }

    // The mask is an absolute path while the archive is given relative to Program(), which is the
    // working folder.
    ToolRun Add(const std::string& name = "app") const {
        return RunArchiver({"a", "-o+", "-ep1", "-r", "-dw", "back/" + name + ".rsis", Staging(name).string() + "/*"},
                           Program());
    }

    ToolRun Extract(const fs::path& destination, const std::string& name = "app") const {
        return RunArchiver({"x", "-o+", "back/" + name + ".rsis", destination.string()}, Program());
    }

    TempFolder temp_;
};

TEST_F(ArchiverTest, AnyOtherCommandLineIsAUsageErrorThatTouchesNothing) {
    Stage({{"sub/a.txt", "a"}});
    ASSERT_EQ(Add().exitCode, 0);
    // New content over an archived file and one new file, so any command that acted would leave a
    // visible trace.
    Stage({{"sub/a.txt", "changed"}, {"b.txt", "b"}});
    const std::string archiveBytes = ReadFile(Archive());
    const std::string mask = Staging().string() + "/*";
    const std::string archive = "back/app.rsis";
    // Each line differs from the accepted forms in a single way: missing parts, -dw left out, an
    // extra argument, options out of order, an upper-case command, an empty archive or mask, -o-,
    // another command, or --version with an argument.
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"a"},
        {"a", "-o+", "-ep1", "-r", archive, mask},
        {"a", "-o+", "-ep1", "-r", "-dw", archive},
        {"a", "-o+", "-ep1", "-r", "-dw", archive, mask, "extra"},
        {"a", "-ep1", "-o+", "-r", "-dw", archive, mask},
        {"A", "-o+", "-ep1", "-r", "-dw", archive, mask},
        {"a", "-o+", "-ep1", "-r", "-dw", "", mask},
        {"a", "-o+", "-ep1", "-r", "-dw", archive, ""},
        {"x", archive, "out"},
        {"x", "-o+", archive},
        {"x", "-o+", archive, "out", "more"},
        {"x", "-o-", archive, "out"},
        {"x", "-o+", "", "out"},
        {"e", "-o+", archive, "out"},
        {"l", archive},
        {"--help"},
        {"--version", "x"},
    };
    for (const std::vector<std::string>& args : commandLines) {
        std::string shown;
        // Brackets make empty arguments visible in a failure message.
        for (const std::string& arg : args) shown += "[" + arg + "] ";
        const ToolRun run = RunArchiver(args, Program());
        EXPECT_EQ(run.exitCode, static_cast<int>(ExitCode::Usage)) << shown;
        EXPECT_NE(run.errors.find("usage:"), std::string::npos) << shown;
    }
    // None of the lines may have changed the archive, deleted staged files or made "out".
    EXPECT_EQ(ReadFile(Archive()), archiveBytes);
    EXPECT_EQ(Snapshot(Staging()), (Tree{{"sub", "dir"}, {"sub/a.txt", "file:changed"}, {"b.txt", "file:b"}}));
    EXPECT_FALSE(fs::exists(Program() / "out"));
}

TEST_F(ArchiverTest, VersionNamesTheLicense) {
    const ToolRun run = RunArchiver({"--version"}, Program());
    EXPECT_EQ(run.exitCode, 0);
    // rfind with position 0 only matches at the start, so this is a prefix check on the version
    // output.
    EXPECT_EQ(run.output.rfind("vestrane-rar " VESTRANE_TEST_VERSION "\nLicense GPL-3.0-or-later", 0), 0u)
        << run.output;
}

TEST_F(ArchiverTest, AddThenExtractGivesBackTheTreeByteForByte) {
    // Names with spaces, both kinds of quote, Cyrillic, Japanese and characters outside the Basic
    // Multilingual Plane, which take four bytes each in UTF-8.
    const Tree files = {
        {"sys/bin/a.txt", "hello\n"},
        {"empty.dat", ""},
        {"private/10003a3f/import/apps/all bytes.bin", AllByteValues()},
        {"resource/big.bin", RandomBytes(300000, 7)},
        {"with space/\"double\" and 'single' quotes.txt", "q"},
        {"Папка/файл.txt", "кириллица"},
        {"表だよ/新規テキスト ドキュメント.txt", "japanese"},
        {"𝒹𝒾𝓇/𝒻𝒾𝓁𝑒.txt", "astral plane"},
    };
    Stage(files);
    // An empty folder, to show that folders with no files are archived and restored too.
    fs::create_directories(Staging() / "empty folder");
    std::time_t stamp = 1300000000;
    for (const auto& [name, bytes] : files) SetMtime(Staging() / name, stamp += 3600);
    const Tree staged = Snapshot(Staging());

    const ToolRun add = Add();
    EXPECT_EQ(add.exitCode, 0) << add.errors;
    EXPECT_EQ(add.errors, "");
    // An empty snapshot covers both an emptied and a removed staging folder.
    EXPECT_EQ(Snapshot(Staging()), Tree{}) << "-dw deletes what was added and the emptied folders";

    // Other archivers read what we write.
    if (fs::exists("/usr/bin/bsdtar")) {
        const ToolRun list = RunProgram("/usr/bin/bsdtar", {"-tf", Archive().string()}, Program(), {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(list.exitCode, 0) << list.errors;
        for (const auto& [name, bytes] : files) EXPECT_NE(list.output.find(name + "\n"), std::string::npos) << name;
    }

    const fs::path firmware = Program() / "firmware";
    const ToolRun extract = Extract(firmware);
    EXPECT_EQ(extract.exitCode, 0) << extract.errors;
    EXPECT_EQ(extract.errors, "");
    // The snapshot was taken before the add, so this compares bytes, folders and the empty folder
    // against what was staged.
    EXPECT_EQ(Snapshot(firmware), staged);
    stamp = 1300000000;
    for (const auto& [name, bytes] : files) EXPECT_EQ(MtimeOf(firmware / name), stamp += 3600) << name;
}

TEST_F(ArchiverTest, EveryMaskFormStoresNamesRelativeToTheMaskFolder) {
    // A trailing slash-star, a trailing backslash-star, the bare folder, and a mask relative to
    // the working folder; all must store the same names.
    const std::vector<std::string> masks = {
        Staging().string() + "/*",
        Staging().string() + "\\*",
        Staging().string(),
        "temp/app/*",
    };
    for (const std::string& mask : masks) {
        Stage({{"sub/f.txt", "f"}});
        // Removed before each round so every mask writes a fresh archive instead of adding to the
        // last one.
        fs::remove(Archive());
        const ToolRun run = RunArchiver({"a", "-o+", "-ep1", "-r", "-dw", "back/app.rsis", mask}, Program());
        EXPECT_EQ(run.exitCode, 0) << mask << ": " << run.errors;
        // libarchive lists folder entries with a trailing "/".
        EXPECT_EQ(Names(ListArchive(Archive())), (std::vector<std::string>{"sub/", "sub/f.txt"})) << mask;
        EXPECT_FALSE(fs::exists(Staging() / "sub")) << mask;
    }
}

TEST_F(ArchiverTest, AddingToAnArchiveKeepsOldEntriesAndReplacesSameNames) {
    Stage({{"a.txt", "old"}, {"keep/b.txt", "b"}});
    ASSERT_EQ(Add().exitCode, 0);
    Stage({{"a.txt", "new"}, {"c.txt", "c"}, {"keep/d.txt", "d"}});
    const ToolRun second = Add();
    EXPECT_EQ(second.exitCode, 0) << second.errors;

    const std::vector<ListedEntry> listing = ListArchive(Archive());
    // Sorted, because only the set of names is checked, not their stored order.
    std::vector<std::string> names = Names(listing);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "c.txt", "keep/", "keep/b.txt", "keep/d.txt"}));
    EXPECT_EQ(FileContents(listing), (std::map<std::string, std::string>{
                                         {"a.txt", "new"}, {"c.txt", "c"}, {"keep/b.txt", "b"}, {"keep/d.txt", "d"}}));
    // The back folder must hold only the archive, compared with its own current bytes.
    EXPECT_EQ(Snapshot(Program() / "back"), (Tree{{"app.rsis", "file:" + ReadFile(Archive())}}))
        << "no temporary file is left beside the archive";
}

TEST_F(ArchiverTest, AddingReplacesAnEntryWhoseNameDiffersOnlyInCase) {
    // The application's folders changed letter case between two backups.
    Stage({{"SYS/bin/app.exe", "old"}, {"SYS/bin/other.dll", "kept"}});
    ASSERT_EQ(Add().exitCode, 0);
    Stage({{"sys/BIN/App.exe", "new"}});
    const ToolRun second = Add();
    EXPECT_EQ(second.exitCode, 0) << second.errors;

    std::vector<std::string> names = Names(ListArchive(Archive()));
    std::sort(names.begin(), names.end());
    // Names that match ignoring case are replaced, folders included: "SYS/" and "SYS/bin/" from
    // the first add are gone, and "SYS/bin/other.dll", which has no new counterpart, keeps its old
    // case.
    EXPECT_EQ(names, (std::vector<std::string>{"SYS/bin/other.dll", "sys/", "sys/BIN/", "sys/BIN/App.exe"}));
    EXPECT_EQ(FileContents(ListArchive(Archive()))["sys/BIN/App.exe"], "new");
}

TEST_F(ArchiverTest, AStopWhileAddingRemovesThePartialArchiveAndKeepsTheOldOneAndTheStagedFiles) {
    Stage({{"old.txt", "old"}});
    ASSERT_EQ(Add().exitCode, 0);
    const std::string before = ReadFile(Archive());
    // Enough incompressible bytes that the add is still writing when stopped.
    Tree big;
    for (int i = 0; i < 24; ++i)
        big["big/" + std::to_string(i) + ".bin"] = RandomBytes(2 << 20, static_cast<unsigned>(i));
    Stage(big);

    // fork and exec instead of RunArchiver, so the test has the pid to signal while the add is
    // still running.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exit codes 100 and 101 tell a failed chdir or exec apart from anything the archiver
        // returns.
        if (::chdir(Program().c_str()) != 0) ::_exit(100);
        const std::string mask = Staging().string() + "/*";
        ::execl(VESTRANE_PROGRAM_DIR "/vestrane-rar", "vestrane-rar", "a", "-o+", "-ep1", "-r", "-dw", "back/app.rsis",
                mask.c_str(), static_cast<char*>(nullptr));
        ::_exit(101);
    }
    // Stop it once its new archive has appeared beside the old one.
    bool writing = false;
    // Polls every 5 ms, up to 2000 times (about 10 seconds), for a second name in "back".
    for (int wait = 0; wait < 2000 && !writing; ++wait) {
        writing = Snapshot(Program() / "back").size() > 1;
        if (!writing) ::usleep(5000);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(writing) << "the add never began writing";
    // It must exit by itself with Stopped, not die from the signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(ExitCode::Stopped));
    EXPECT_EQ(Snapshot(Program() / "back"), (Tree{{"app.rsis", "file:" + before}}))
        << "the old archive whole and nothing beside it";
    // The 24 files plus the "big" folder that holds them.
    EXPECT_EQ(Snapshot(Staging()).size(), big.size() + 1) << "the staged files and their folder stay";
}

TEST_F(ArchiverTest, AddingToARarArchiveKeepsItsEntries) {
    // A RAR archive from the fixtures stands in for the existing archive, so the add must keep its
    // entries as well as adding the new file.
    fs::copy_file(VESTRANE_SOURCE_DIR "/tests/data/archives/rar4-unicode-names.rar", Archive());
    Stage({{"extra.txt", "extra"}});
    const ToolRun run = Add();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(FileContents(ListArchive(Archive())),
              (std::map<std::string, std::string>{{"extra.txt", "extra"},
                                                  {"表だよ/新しいフォルダ/新規テキスト ドキュメント.txt", ""},
                                                  {"表だよ/漢字長いファイル名long-filename-in-漢字.txt", "kanji"}}));
}

TEST_F(ArchiverTest, ADamagedArchiveIsLeftAsItIsAndTheStagedFilesKept) {
    Stage({{"big.bin", RandomBytes(65536, 3)}, {"small.txt", "s"}});
    ASSERT_EQ(Add().exitCode, 0);
    const std::string good = ReadFile(Archive());
    std::string flipped = good;
    // Flips bits in the middle byte of the good archive.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    // The first entry's name in its local header only: copied over, it
    // would make a new archive that reads back whole under the wrong name.
    std::string renamed = good;
    // A zip local header is 30 bytes, with the name right after it; the assert makes sure
    // "big.bin" is really there before one bit of its first letter is flipped.
    ASSERT_EQ(renamed.compare(30, 7, "big.bin"), 0);
    renamed[30] = static_cast<char>(renamed[30] ^ 0x01);
    const std::vector<std::pair<std::string, std::string>> damages = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"cut in its central directory", good.substr(0, good.size() - 30)},
        {"a flipped bit in a local name", renamed},
        {"garbage", RandomBytes(4096, 11)},
        {"a flipped data byte", flipped},
        {"empty file", ""},
    };
    // For each damage the add must stop with Fatal and name the archive, leaving its bytes, the
    // back folder and the staged files exactly as they were.
    for (const auto& [what, bytes] : damages) {
        WriteFile(Archive(), bytes);
        Stage({{"new/n.txt", "n"}});
        const ToolRun add = Add();
        EXPECT_EQ(add.exitCode, static_cast<int>(ExitCode::Fatal)) << what;
        EXPECT_NE(add.errors.find("app.rsis"), std::string::npos) << what << ": " << add.errors;
        EXPECT_TRUE(ReadFile(Archive()) == bytes) << what;
        EXPECT_EQ(Snapshot(Program() / "back").size(), 1u) << what << ": no temporary file is left";
        EXPECT_EQ(Snapshot(Staging()), (Tree{{"new", "dir"}, {"new/n.txt", "file:n"}})) << what;

        // A separate destination for each damage; the extract must fail, report something, and
        // leave no ".part" file behind.
        const fs::path firmware = temp_.Path("firmware " + what);
        const ToolRun extract = Extract(firmware);
        EXPECT_NE(extract.exitCode, 0) << what;
        EXPECT_NE(extract.errors, "") << what;
        for (const auto& [name, value] : Snapshot(firmware)) {
            EXPECT_EQ(name.find(".part"), std::string::npos) << what << ": half-written " << name;
        }
    }
}

TEST_F(ArchiverTest, NothingToAddIsReportedAndWritesNoArchive) {
    const ToolRun missing = Add();
    // The staging folder does not exist yet.
    EXPECT_EQ(missing.exitCode, static_cast<int>(ExitCode::NoFiles));
    EXPECT_NE(missing.errors, "");
    fs::create_directories(Staging());
    // Now it exists but is empty; that too is NoFiles, and no archive appears in "back".
    const ToolRun empty = Add();
    EXPECT_EQ(empty.exitCode, static_cast<int>(ExitCode::NoFiles));
    EXPECT_FALSE(fs::exists(Archive()));
    EXPECT_TRUE(fs::is_empty(Program() / "back"));
}

TEST_F(ArchiverTest, AMissingArchiveFolderFailsAndKeepsTheStagedFiles) {
    Stage({{"a.txt", "a"}});
    const ToolRun run =
        RunArchiver({"a", "-o+", "-ep1", "-r", "-dw", "nofolder/app.rsis", Staging().string() + "/*"}, Program());
    EXPECT_EQ(run.exitCode, static_cast<int>(ExitCode::Fatal));
    EXPECT_NE(run.errors.find("nofolder"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(Program() / "nofolder"));
    EXPECT_EQ(Snapshot(Staging()), (Tree{{"a.txt", "file:a"}}));
}

TEST_F(ArchiverTest, OnlyWhatWentIntoTheArchiveIsDeleted) {
    Stage({{"dir/a.txt", "a"}});
    // A named pipe cannot be archived, so it is skipped with a warning and left in place.
    ASSERT_EQ(::mkfifo((Staging() / "dir" / "pipe").c_str(), 0644), 0);
    fs::create_symlink("a.txt", Staging() / "dir" / "link");
    const std::string rawName = "raw \xe9t\xe9.txt";  // not UTF-8, so it cannot be stored faithfully
    WriteFile(Staging() / rawName, "r");
    const ToolRun run = Add();
    // Skipped items make the exit Warning, not Fatal; stderr names the pipe and the raw name.
    EXPECT_EQ(run.exitCode, static_cast<int>(ExitCode::Warning));
    EXPECT_NE(run.errors.find("pipe"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(rawName), std::string::npos) << run.errors;
    // Links are stored as links, not followed.
    const std::vector<ListedEntry> listing = ListArchive(Archive());
    ASSERT_EQ(Names(listing), (std::vector<std::string>{"dir/", "dir/a.txt", "dir/link"}));
    EXPECT_EQ(listing[2].kind, EntryKind::Symlink);
    EXPECT_EQ(listing[2].data, "a.txt");
    // Only the archived a.txt and link are deleted; the pipe and the raw-named file stay, and so
    // does "dir", which still holds the pipe.
    EXPECT_EQ(Snapshot(Staging()), (Tree{{"dir", "dir"}, {"dir/pipe", "other"}, {rawName, "file:r"}}));
}

// Archives written by a real RAR archiver on Windows restore too.
TEST_F(ArchiverTest, RarArchivesExtractWithTheirNamesBytesAndTimes) {
    // The contents of both the file and its hard link in the RAR5 fixture.
    const std::string fileText = "This is from 𝒻𝒾𝓁𝑒.txt";
    const std::vector<std::pair<std::string, Tree>> fixtures = {
        {"rar4-unicode-names.rar",
         {{"表だよ", "dir"},
          {"表だよ/新しいフォルダ", "dir"},
          {"表だよ/新しいフォルダ/新規テキスト ドキュメント.txt", "file:"},
          {"表だよ/漢字長いファイル名long-filename-in-漢字.txt", "file:kanji"}}},
        {"rar5-unicode-names-links.rar",
         {{"𝒻𝒾𝓁𝑒.txt", "file:" + fileText},
          {"𝒽𝒶𝓇𝒹𝓁𝒾𝓃𝓀.txt", "file:" + fileText},
          {"𝓈𝓎𝓂𝓁𝒾𝓃𝓀.txt", "link:𝒻𝒾𝓁𝑒.txt"},
          {"𝒹𝒾𝓇", "dir"},
          {"𝒹𝒾𝓇_𝓈𝓎𝓂𝓁𝒾𝓃𝓀", "link:𝒹𝒾𝓇"}}},
    };
    for (const auto& [fixture, expected] : fixtures) {
        const fs::path archive = fs::path(VESTRANE_SOURCE_DIR "/tests/data/archives") / fixture;
        const fs::path firmware = temp_.Path(fixture);
        // Twice: the second run overwrites everything the first one wrote.
        for (int run = 1; run <= 2; ++run) {
            const ToolRun extract = RunArchiver({"x", "-o+", archive.string(), firmware.string()}, Program());
            EXPECT_EQ(extract.exitCode, 0) << fixture << " run " << run << ": " << extract.errors;
            EXPECT_EQ(extract.errors, "") << fixture;
            EXPECT_EQ(Snapshot(firmware), expected) << fixture << " run " << run;
        }
        // Times are compared only for files and folders; links are skipped.
        for (const ListedEntry& entry : ListArchive(archive)) {
            if (entry.kind == EntryKind::File || entry.kind == EntryKind::Folder) {
                EXPECT_EQ(MtimeOf(firmware / entry.name), entry.mtime) << entry.name;
            }
        }
    }
    const fs::path links = temp_.Path("rar5-unicode-names-links.rar");
    // fs::equivalent is true only when both names are the same file on disk.
    EXPECT_TRUE(fs::equivalent(links / "𝒽𝒶𝓇𝒹𝓁𝒾𝓃𝓀.txt", links / "𝒻𝒾𝓁𝑒.txt")) << "a hard link stays one";
}

TEST(ExtractArchive, RefusesEntriesThatWouldLandOrPointOutsideAndExtractsTheRest) {
    for (const Format format : {Format::Zip, Format::Pax}) {
        const bool pax = format == Format::Pax;
        const TempFolder temp;
        const fs::path outside = temp.Path("outside");
        const fs::path destination = temp.Path("dest");
        const fs::path archive = temp.Path("hostile.archive");
        WriteFile(outside / "target.txt", "keep");
        fs::create_directories(destination);
        // Links already on disk below the destination, pointing out of it.
        fs::create_directory_symlink(outside, destination / "pre");
        fs::create_symlink(outside / "target.txt", destination / "prefile");
        fs::create_symlink(outside / "absent.txt", destination / "dangling");

        // Absolute names and the link a file is written through point into
        // "outside", a folder of the test, not into the system, so that a
        // regression shows as a failed check rather than a damaged /etc.
        const std::vector<std::string> refused = {
            "../evil",
            (outside / "abs.txt").string(),
            "a/../../x",
            "C:/drive.txt",
            "sub\\..\\..\\win.txt",
            "etc",
            "esc",
            "up",
            "dots",
            "pre/through.txt",
        };
        // After the refused "esc" link, "esc/owned.txt" must create a real folder inside the
        // destination; "prefile" and "dangling" must replace the links rather than write through
        // them.
        std::vector<EntrySpec> entries = {
            {"good.txt", EntryKind::File, "good"},
            {"../evil", EntryKind::File, "x"},
            {(outside / "abs.txt").string(), EntryKind::File, "x"},
            {"a/../../x", EntryKind::File, "x"},
            {"C:/drive.txt", EntryKind::File, "x"},
            {"sub\\..\\..\\win.txt", EntryKind::File, "x"},
            {"etc", EntryKind::Symlink, "/etc"},
            {"esc", EntryKind::Symlink, outside.string()},
            {"esc/owned.txt", EntryKind::File, "owned"},
            {"up", EntryKind::Symlink, "../outside"},
            {"dots", EntryKind::Symlink, "dir/../../outside"},
            {"pre/through.txt", EntryKind::File, "x"},
            {"prefile", EntryKind::File, "replaced"},
            {"dangling", EntryKind::File, "replaced"},
            {"dir/ok.txt", EntryKind::File, "ok"},
            {"inlink", EntryKind::Symlink, "good.txt"},
            {"dir/uplink", EntryKind::Symlink, "../good.txt"},
        };
        // "pre" is left in place but nothing is written through it, so "pre/through.txt" is
        // refused.
        Tree expected = {
            {"good.txt", "file:good"},
            {"esc", "dir"},
            {"esc/owned.txt", "file:owned"},
            {"pre", "link:" + outside.string()},
            {"prefile", "file:replaced"},
            {"dangling", "file:replaced"},
            {"dir", "dir"},
            {"dir/ok.txt", "file:ok"},
            {"inlink", "link:good.txt"},
            {"dir/uplink", "link:../good.txt"},
        };
        std::vector<std::string> refusedNames = refused;
        if (pax) {  // zip cannot hold hard links
            entries.push_back({"hl", EntryKind::HardLink, "../outside/target.txt"});
            entries.push_back({"hl2", EntryKind::HardLink, (outside / "target.txt").string()});
            // "hl3" reaches outside through the existing "pre" link, so it is refused too.
            entries.push_back({"hl3", EntryKind::HardLink, "pre/target.txt"});
            entries.push_back({"hardok", EntryKind::HardLink, "good.txt"});
            refusedNames.insert(refusedNames.end(), {"hl", "hl2", "hl3"});
            expected["hardok"] = "file:good";
        }
        MakeArchive(archive, format, entries);

        // The library function directly, so the messages can be checked one by one.
        const Result result = ExtractArchive(archive, destination);
        const char* label = pax ? "pax" : "zip";
        EXPECT_EQ(result.code, ExitCode::Warning) << label;
        // One message per refused entry, each naming it in double quotes.
        EXPECT_EQ(result.messages.size(), refusedNames.size()) << label;
        for (std::string name : refusedNames) {
            // Backslashes become slashes on both sides, so "sub\..\..\win.txt" matches whichever
            // separator the message uses.
            std::replace(name.begin(), name.end(), '\\', '/');
            const bool named = std::any_of(result.messages.begin(), result.messages.end(), [&](std::string message) {
                std::replace(message.begin(), message.end(), '\\', '/');
                return message.find('"' + name + '"') != std::string::npos;
            });
            EXPECT_TRUE(named) << label << ": no message names " << name;
        }
        EXPECT_EQ(Snapshot(destination), expected) << label;
        Tree everything = Snapshot(temp.Root());
        for (auto it = everything.begin(); it != everything.end();) {
            // Drops every name starting with "dest"; what is left must be the outside folder
            // exactly as made, plus the archive.
            it = it->first.rfind("dest", 0) == 0 ? everything.erase(it) : std::next(it);
        }
        EXPECT_EQ(everything, (Tree{{"outside", "dir"},
                                    {"outside/target.txt", "file:keep"},
                                    {"hostile.archive", "file:" + ReadFile(archive)}}))
            << label << ": nothing written outside the destination";

        // The executable reports the same refusals through its exit status.
        const ToolRun run = RunArchiver({"x", "-o+", archive.string(), temp.Path("dest2").string()}, temp.Root());
        EXPECT_EQ(run.exitCode, static_cast<int>(ExitCode::Warning)) << label;
        EXPECT_NE(run.errors.find("\"../evil\": refused"), std::string::npos) << label << ": " << run.errors;
    }
}

TEST(ExtractArchive, AMissingArchiveFailsWithAMessage) {
    const TempFolder temp;
    // The archive path is relative and the "back" folder does not exist under the temporary
    // folder.
    const ToolRun run = RunArchiver({"x", "-o+", "back/none.rsis", "out"}, temp.Root());
    EXPECT_EQ(run.exitCode, static_cast<int>(ExitCode::Fatal));
    EXPECT_NE(run.errors.find("back/none.rsis"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace vestrane::archiver::test
