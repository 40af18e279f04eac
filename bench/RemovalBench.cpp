// SPDX-License-Identifier: GPL-3.0-or-later
// Calculate and Delete (with empty-folder removal) on a large synthetic
// firmware, each against a plain baseline run on the same paths:
//   Calculate  a loop of ::stat over the paths spelt as on disk, summing
//              st_size of the regular files;
//   Delete     `xargs -0 rm -f` over the files Delete removes, then
//              `find DIR -depth -type d -empty -delete`, timed from outside.
//
// The listed paths: the deletion list assembled with every application
// ticked (catalogue spelling, so the case-blind lookup has work), then the
// copy's other files spelt as on disk (as a user list scanned from a folder
// names them), copy after copy of the generated tree, cut at the size asked
// for. Size 0 stands for the assembled list alone.

#include "BenchFirmware.h"
#include "ListSpellingFloor.h"

#include "engine/Assembly.h"
#include "engine/Catalogue.h"
#include "engine/Removal.h"
#include "platform/FirmwareLookup.h"

#include <QSet>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vestrane::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kLanguages = 20;

/// Copies of the tree needed for `count` listed paths: every copy lists at
/// least its own files.
int ScaleFor(std::size_t count, std::size_t filesPerCopy) {
    return std::max(1, static_cast<int>((count + filesPerCopy - 1) / filesPerCopy));
}

QString CopyPrefix(int copy) {
    return copy == 0 ? QString() : QStringLiteral("\\copies\\%1").arg(copy + 1, 3, 10, QLatin1Char('0'));
}

GeneratorResult Generate(const fs::path& folder, int scale, bool collectPaths) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    GeneratorOptions options;
    options.outputDir = folder;
    options.languages = kLanguages;
    options.scale = scale;
    options.collectPaths = collectPaths;
    options.fileSize = 0;
    GeneratorResult result = GenerateFirmware(options);
    SettleDisk();
    return result;
}

/// Files in one copy of the tree, learnt once from a throw-away run.
std::size_t FilesPerCopy() {
    static const std::size_t files = [] {
        const fs::path probe = BenchRoot() / "probe";
        const std::size_t written = Generate(probe, 1, false).files;
        fs::remove_all(probe);
        return written;
    }();
    return files;
}

/// The listed paths of a generated firmware (see the head of this file).
std::vector<ListEntry> BuildList(const QString& firmware, const GeneratorResult& generated, int scale,
                                 std::size_t count) {
    const ProgramFolder program = BenchProgram();
    RealFileSystem real;
    FirmwareLookup lookup(real);
    ListAssembler assembler(program, lookup, firmware);
    std::vector<ListEntry> ticked;
    assembler.CollectCheckedApps(Selection{Ticks::AllApplications(), {}}, ListTarget::Deletion, ticked);
    if (count == 0) return ticked;

    QSet<QString> named;
    for (const ListEntry& entry : ticked) named.insert(entry.line.toLower());
    const std::size_t perCopy = generated.paths.size() / static_cast<std::size_t>(scale);

    std::vector<ListEntry> list;
    list.reserve(count);
    for (int copy = 0; copy < scale && list.size() < count; ++copy) {
        const QString prefix = CopyPrefix(copy);
        for (const ListEntry& entry : ticked) list.push_back({firmware, prefix + entry.line});
        for (std::size_t i = 0; i < perCopy; ++i) {
            const QString path = QString::fromStdString(generated.paths[static_cast<std::size_t>(copy) * perCopy + i]);
            if (!named.contains(path.mid(prefix.size()).toLower())) list.push_back({firmware, path});
        }
    }
    if (list.size() > count) list.resize(count);
    return list;
}

/// Every entry resolved once, as on disk; entries that leave the firmware
/// are dropped (neither side touches them).
std::vector<ResolvedPath> ResolveAll(const std::vector<ListEntry>& list) {
    RealFileSystem real;
    FirmwareLookup lookup(real);
    std::vector<ResolvedPath> resolved;
    resolved.reserve(list.size());
    for (const ListEntry& entry : list) {
        if (auto path = lookup.Resolve(entry.firmware, entry.line)) resolved.push_back(std::move(*path));
    }
    return resolved;
}

long long CountFiles(const fs::path& folder) {
    std::error_code error;
    if (!fs::exists(folder, error)) return 0;
    long long files = 0;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_directory(error)) ++files;
    }
    return files;
}

// ---------------------------------------------------------------- Calculate

struct CalculateCase {
    std::vector<ListEntry> list;
    std::vector<std::string> exact;  ///< every entry as on disk
    long long files = 0;             ///< entries that name a file
};

/// One firmware, big enough for the largest list, serves every size.
const CalculateCase& CalculateCaseOf(std::size_t count, std::size_t largest) {
    static std::map<std::size_t, CalculateCase> cases;
    static GeneratorResult generated;
    static int scale = 0;
    const fs::path folder = BenchRoot() / "calculate";
    if (scale == 0) {
        scale = ScaleFor(largest, FilesPerCopy());
        generated = Generate(folder, scale, true);
    }
    auto it = cases.find(count);
    if (it != cases.end()) return it->second;
    CalculateCase fixture;
    fixture.list = BuildList(ToQString(folder), generated, scale, count);
    for (const ResolvedPath& path : ResolveAll(fixture.list)) {
        fixture.exact.push_back(ToSystemPath(path.path));
        if (path.type == EntryType::File) ++fixture.files;
    }
    return cases.emplace(count, std::move(fixture)).first->second;
}

std::size_t g_largest = 0;

void BM_Calculate(benchmark::State& state) {
    const CalculateCase& fixture = CalculateCaseOf(static_cast<std::size_t>(state.range(0)), g_largest);
    RealFileSystem real;
    CountingFileSystem::Counts total;
    Estimate estimate;
    for (auto _ : state) {
        CountingFileSystem fs(real);
        FirmwareLookup lookup(fs);
        estimate = Calculate(fixture.list, lookup);
        Add(total, fs.Tally());
    }
    if (estimate.files != fixture.files) state.SkipWithError("Calculate counted other files than the list names");
    ReportCalls(state, total);
    state.counters["paths"] = static_cast<double>(fixture.list.size());
    state.counters["files"] = static_cast<double>(estimate.files);
}

/// The list's lines as they are spelt, resolved folder by folder against
/// listings read once each, then stat()ed: the floor for a case-blind
/// lookup.
void BM_CalculateListBaseline(benchmark::State& state) {
    const CalculateCase& fixture = CalculateCaseOf(static_cast<std::size_t>(state.range(0)), g_largest);
    std::vector<std::string> lines;
    lines.reserve(fixture.list.size());
    for (const ListEntry& entry : fixture.list) lines.push_back(ToSystemPath(entry.line));
    const std::string firmware = ToSystemPath(fixture.list.front().firmware);
    long long bytes = 0;
    long long files = 0;
    std::size_t folders = 0;
    for (auto _ : state) {
        ListSpellingFloor floor(firmware);
        bytes = 0;
        files = 0;
        for (const std::string& line : lines) {
            const long long size = floor.SizeOf(line);
            if (size < 0) continue;
            bytes += size;
            ++files;
        }
        folders = floor.FoldersRead();
        benchmark::DoNotOptimize(bytes);
    }
    if (files != fixture.files) state.SkipWithError("the floor counted other files than the list names");
    state.counters["paths"] = static_cast<double>(fixture.list.size());
    state.counters["files"] = static_cast<double>(files);
    state.counters["list"] = static_cast<double>(folders);
}

void BM_CalculateBaseline(benchmark::State& state) {
    const CalculateCase& fixture = CalculateCaseOf(static_cast<std::size_t>(state.range(0)), g_largest);
    long long bytes = 0;
    long long files = 0;
    for (auto _ : state) {
        bytes = 0;
        files = 0;
        for (const std::string& path : fixture.exact) {
            struct stat info {};
            if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                bytes += info.st_size;
                ++files;
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    if (files != fixture.files) state.SkipWithError("the baseline counted other files than the list names");
    state.counters["paths"] = static_cast<double>(fixture.list.size());
    state.counters["fs_calls"] = static_cast<double>(fixture.exact.size());
    state.counters["files"] = static_cast<double>(files);
}

// ------------------------------------------------------------------- Delete

struct DeleteCase {
    int scale = 0;
    std::vector<ListEntry> list;
    fs::path pathsFile;     ///< NUL-separated files for xargs -0
    std::size_t files = 0;  ///< what both sides remove
    long long left = 0;     ///< files of the firmware neither side removes
};

const fs::path& DeleteFolder() {
    static const fs::path folder = BenchRoot() / "delete";
    return folder;
}

/// The scale of an untouched firmware in DeleteFolder(), 0 when there is none.
int g_freshScale = 0;

void FreshDeleteFirmware(int scale) {
    if (g_freshScale != scale) Generate(DeleteFolder(), scale, false);
    g_freshScale = 0;  // the caller is about to use it up
}

const DeleteCase& DeleteCaseOf(std::size_t count) {
    static std::map<std::size_t, DeleteCase> cases;
    auto it = cases.find(count);
    if (it != cases.end()) return it->second;

    DeleteCase fixture;
    fixture.scale = ScaleFor(count, FilesPerCopy());
    const GeneratorResult generated = Generate(DeleteFolder(), fixture.scale, true);
    g_freshScale = fixture.scale;
    const QString firmware = ToQString(DeleteFolder());
    fixture.list = BuildList(firmware, generated, fixture.scale, count);

    // The files Delete removes: the listed ones, then everything in the
    // fixed folders of the ticked applications.
    std::vector<std::string> files;
    for (const ResolvedPath& path : ResolveAll(fixture.list)) {
        if (path.type == EntryType::File || path.type == EntryType::Other) files.push_back(ToSystemPath(path.path));
    }
    for (const ExtraFolder& extra : ExtraFolders()) {
        const auto folder = ResolveAll({{firmware, extra.line.toString()}});
        if (folder.empty() || folder.front().type != EntryType::Directory) continue;
        std::error_code error;
        for (auto entry = fs::recursive_directory_iterator(ToSystemPath(folder.front().path), error);
             !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            if (!entry->is_directory(error)) files.push_back(entry->path().string());
        }
    }
    fixture.files = files.size();
    std::sort(files.begin(), files.end());
    const auto distinct = std::unique(files.begin(), files.end()) - files.begin();
    fixture.left = static_cast<long long>(generated.files) - distinct;
    fixture.pathsFile = BenchRoot() / ("delete-" + std::to_string(count) + ".paths");
    std::FILE* out = std::fopen(fixture.pathsFile.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + fixture.pathsFile.string());
    for (const std::string& file : files) std::fwrite(file.c_str(), 1, file.size() + 1, out);
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + fixture.pathsFile.string());
    return cases.emplace(count, std::move(fixture)).first->second;
}

/// Runs a program to its end; true when it exits with 0.
bool Run(std::vector<std::string> args, const fs::path& input = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty()) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Delete(benchmark::State& state) {
    const DeleteCase& fixture = DeleteCaseOf(static_cast<std::size_t>(state.range(0)));
    const QString firmware = ToQString(DeleteFolder());
    RealFileSystem real;
    CountingFileSystem::Counts total;
    long long left = 0;
    for (auto _ : state) {
        FreshDeleteFirmware(fixture.scale);
        CountingFileSystem fs(real);
        FirmwareLookup lookup(fs);
        const auto start = std::chrono::steady_clock::now();
        const DeleteResult result =
            DeleteListed(fixture.list, firmware, Ticks::AllApplications(), lookup, DeleteOptions{true});
        state.SetIterationTime(SecondsSince(start));
        Add(total, fs.Tally());
        left = CountFiles(DeleteFolder());
        if (!result.Succeeded() || !result.leftAlone.isEmpty() || left != fixture.left) {
            state.SkipWithError("Delete left other files than the baseline does");
            return;
        }
    }
    ReportCalls(state, total);
    state.counters["paths"] = static_cast<double>(fixture.list.size());
    state.counters["files"] = static_cast<double>(fixture.files);
    state.counters["files_left"] = static_cast<double>(left);
}

void BM_DeleteBaseline(benchmark::State& state) {
    const DeleteCase& fixture = DeleteCaseOf(static_cast<std::size_t>(state.range(0)));
    const fs::path& folder = DeleteFolder();
    long long left = 0;
    for (auto _ : state) {
        FreshDeleteFirmware(fixture.scale);
        const auto start = std::chrono::steady_clock::now();
        const bool removed = Run({"xargs", "-0", "rm", "-f"}, fixture.pathsFile) &&
                             Run({"find", folder.string(), "-depth", "-type", "d", "-empty", "-delete"});
        state.SetIterationTime(SecondsSince(start));
        left = CountFiles(folder);
        if (!removed || left != fixture.left) {
            state.SkipWithError("xargs rm or find failed");
            return;
        }
    }
    state.counters["paths"] = static_cast<double>(fixture.list.size());
    state.counters["files"] = static_cast<double>(fixture.files);
    state.counters["files_left"] = static_cast<double>(left);
}

}  // namespace
}  // namespace vestrane::bench

int main(int argc, char** argv) {
    using namespace vestrane::bench;
    const std::vector<long> sizes = {0, 10000, 50000, 100000, 200000};
    g_largest = static_cast<std::size_t>(sizes.back());
    for (long size : sizes) {
        // Few runs of the big ones keep the whole run within minutes.
        const int runs = size >= 100000 ? 1 : 3;
        benchmark::RegisterBenchmark("Calculate", BM_Calculate)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("CalculateBaseline", BM_CalculateBaseline)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("CalculateListBaseline", BM_CalculateListBaseline)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("Delete", BM_Delete)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(runs)
            ->UseManualTime();
        benchmark::RegisterBenchmark("DeleteBaseline", BM_DeleteBaseline)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(runs)
            ->UseManualTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
