// SPDX-License-Identifier: GPL-3.0-or-later
// vestrane-rar: the archiver behind Backup and Return. It accepts exactly the
// two command lines the program sends and nothing else.

#include "archiver/ArchiveCheck.h"
#include "archiver/Archiver.h"
#include "platform/VersionText.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: vestrane-rar a -o+ -ep1 -r -dw ARCHIVE FOLDER/*\n"
    "         add everything under FOLDER, then delete what was added\n"
    "       vestrane-rar x -o+ ARCHIVE DESTINATION\n"
    "         extract every entry under DESTINATION, overwriting\n"
    "       vestrane-rar t ARCHIVE\n"
    "         read every entry back and check its checksum\n"
    "       vestrane-rar --version\n"
    "Each command prints the files it read back, one a line: CRC-32 SIZE NAME.\n";

bool IsAdd(const std::vector<std::string>& args) {
    return args.size() == 7 && args[0] == "a" && args[1] == "-o+" && args[2] == "-ep1" && args[3] == "-r" &&
           args[4] == "-dw" && !args[5].empty() && !args[6].empty();
}

bool IsExtract(const std::vector<std::string>& args) {
    return args.size() == 4 && args[0] == "x" && args[1] == "-o+" && !args[2].empty() && !args[3].empty();
}

bool IsTest(const std::vector<std::string>& args) { return args.size() == 2 && args[0] == "t" && !args[1].empty(); }

// A decoder that loops inside one call never returns to say so (libarchive
// 3.6 does on some damaged RAR 5 archives), and a read from a source that
// stops sending never returns either. When the work has stood still this
// long (see StallWatch) the command stops with status 2, removing what it
// was writing, so no command hangs on an archive.
constexpr int kStallSeconds = 30;

void StartWatchdog(const std::string& archive) {
    // SIGTERM goes to the main thread only, which holds it back while it
    // makes the temporary archive; the watchdog inherits a mask without it.
    sigset_t stop;
    sigset_t previous;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stop, &previous);
    std::thread([archive, watch = vestrane::archiver::StallWatch(
                              vestrane::archiver::StallSecondsFromEnvironment(kStallSeconds))]() mutable {
        while (!watch.Stalled()) std::this_thread::sleep_for(std::chrono::seconds(1));
        std::fprintf(stderr,
                     "vestrane-rar: %s: no progress for %d seconds, the archive keeps the decoder "
                     "from moving on; stopped\n",
                     archive.c_str(), watch.LimitSeconds());
        std::fflush(stderr);
        vestrane::archiver::StopStalled();
        // The main thread ends the process at once; should it not, so does this.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::_Exit(static_cast<int>(vestrane::archiver::ExitCode::Fatal));
    }).detach();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace vestrane::archiver;
#ifdef __GLIBC__
    // The compressor's working memory is set up and freed for every entry;
    // without this glibc hands it back to the system each time, and the
    // page faults cost more than the compression of a small file.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    // Zip keeps local times, which libarchive converts with mktime(); with
    // TZ unset glibc looks at /etc/localtime again on every call, a stat()
    // an entry. Naming the same zone keeps it from looking again.
    if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
    InstallStopHandler();
    const std::vector<std::string> args(argv + 1, argv + argc);
    CheckResult result;
    if (IsAdd(args)) {
        StartWatchdog(args[5]);
        result = AddToArchive(args[5], MaskFolder(args[6]), true);
    } else if (IsExtract(args)) {
        StartWatchdog(args[2]);
        result = ExtractArchive(args[2], args[3]);
    } else if (args.size() == 1 && args[0] == "--version") {
        std::printf("vestrane-rar %s\n%s", VESTRANE_VERSION, vestrane::kLicenseNotice);
        return static_cast<int>(ExitCode::Success);
    } else if (IsTest(args)) {
        StartWatchdog(args[1]);
        result = CheckArchive(args[1]);
    } else {
        std::fputs("vestrane-rar: unsupported command line\n", stderr);
        std::fputs(kUsage, stderr);
        return static_cast<int>(ExitCode::Usage);
    }
    // What was read back, one line a file: Vestrane checks its backups
    // against these lines.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    PrintListing(stdout, result);
    std::fflush(stdout);
    for (const std::string& message : result.messages) std::fprintf(stderr, "vestrane-rar: %s\n", message.c_str());
    return static_cast<int>(result.code);
}
