// SPDX-License-Identifier: GPL-3.0-or-later
// The watchdog of vestrane-rar, by a stall the test controls: the archive is
// a named pipe that holds the first bytes of a real archive, and whose writer
// then stays silent, so every read after them waits for ever. Whatever the
// load of the machine, the command must end on its own with a clear message
// and leave nothing half-written behind.
#include "ArchiverTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace vestrane::archiver::test {
namespace {

/// A pipe at `path` whose write end this object holds open and silent for
/// its lifetime, after writing `firstBytes` (no more than the pipe holds).
class SilentPipe {
public:
    SilentPipe(const fs::path& path, const std::string& firstBytes) {
        if (::mkfifo(path.c_str(), 0644) != 0) {
            ADD_FAILURE() << "cannot make the pipe " << path;
            return;
        }
        // Read and write: opening does not wait for a reader, and the pipe
        // never reports its end while this descriptor lives.
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0 || ::write(fd_, firstBytes.data(), firstBytes.size()) != static_cast<ssize_t>(firstBytes.size()))
            ADD_FAILURE() << "cannot fill the pipe " << path;
    }
    SilentPipe(const SilentPipe&) = delete;
    SilentPipe& operator=(const SilentPipe&) = delete;
    ~SilentPipe() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_ = -1;
};

std::string Noise(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFFU);
    return bytes;
}

struct Case {
    const char* name;
    std::vector<std::string> args;  ///< "{pipe}" stands for the pipe's path
    std::map<std::string, std::string> extracted;
};

TEST(StallTest, AnArchiveThatStopsComingEndsTheCommandClearlyAndLeavesNothingHalfWritten) {
    const TempFolder folder;
    // A whole first entry, then the start of one that does not compress:
    // the pipe's first bytes end inside the second entry's data.
    const fs::path whole = folder.Path("whole.zip");
    MakeArchive(whole, Format::Zip,
                {{"first.txt", EntryKind::File, "the first entry, whole\n"},
                 {"second.bin", EntryKind::File, Noise(256 * 1024)}});
    const std::string firstBytes = ReadFile(whole).substr(0, 16 * 1024);
    const Case cases[] = {
        {"extract", {"x", "-o+", "{pipe}", "dest"}, {{"first.txt", "file:the first entry, whole\n"}}},
        {"test", {"t", "{pipe}"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pipe = folder.Path(std::string(c.name) + ".zip");
        const SilentPipe silent(pipe, firstBytes);
        std::vector<std::string> args = c.args;
        for (std::string& arg : args)
            if (arg == "{pipe}") arg = pipe.string();
        fs::create_directories(folder.Path("dest"));

        const ToolRun run =
            RunProgram(VESTRANE_PROGRAM_DIR "/vestrane-rar", args, folder.Root(), {"VESTRANE_RAR_STALL_SECONDS=2"});
        EXPECT_EQ(run.exitCode, 2) << run.errors;
        EXPECT_NE(run.errors.find("vestrane-rar: " + pipe.string() + ": no progress for 2 seconds"), std::string::npos)
            << run.errors;
        EXPECT_EQ(run.output, "");
        // The entry that came whole is out; of the one cut short, nothing.
        EXPECT_EQ(Snapshot(folder.Path("dest")), c.extracted);
        fs::remove_all(folder.Path("dest"));
    }
}

}  // namespace
}  // namespace vestrane::archiver::test
