// SPDX-License-Identifier: GPL-3.0-or-later
// Backup of every application of a generated firmware (20 languages)
// against bsdtar packing the same files into the same format, in the same
// run:
//   Backup          Backup() with every application ticked and the real
//                   vestrane-rar: staging copies, then one archiver run and
//                   one zip/deflate archive per application;
//   BackupUnchecked the same without reading each new archive back and
//                   checking the staged files in it;
//   BackupBaseline  per application, `bsdtar --format zip -cf OUT.zip
//                   -C FIRMWARE -T LIST` over the files its staging lines
//                   name (spelt as on disk, relative to the firmware),
//                   spawned one after the other without a shell.
//   Return          Return() of every archive a Backup wrote, after the
//                   backed-up files were removed from the firmware;
//   ReturnBaseline  `bsdtar -xf ARCHIVE -C FIRMWARE` of the same archives;
//   ReturnOneFolder and its baseline: the same for one user list of
//                   16,000 small files in one folder.
// Both sides read the same files from a warm page cache and write fresh
// archives every run; what the previous run wrote is removed, and the disk
// settled, outside the timing.
//
// The generator fills every file with its own path repeated, which deflate
// shrinks about 36 times: far from the binaries and resources of a real
// firmware. The files that are backed up are therefore rewritten here with
// 1 to 9 KB of deterministic bytes that deflate shrinks about 2.3 times.

#include "BenchFirmware.h"

#include "engine/Assembly.h"
#include "engine/Backup.h"
#include "engine/Catalogue.h"
#include "platform/FirmwareLookup.h"

#include <archive.h>
#include <archive_entry.h>

#include <QSet>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vestrane::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLanguages = 20;

struct AppFiles {
    QString name;                       ///< archive name, as Backup gives it
    std::vector<std::string> relative;  ///< distinct files, on-disk spelling, relative to the firmware, '/'
    fs::path listFile;                  ///< `relative` one a line, for bsdtar -T
};

struct BackupCase {
    fs::path firmware;
    fs::path program;            ///< holds a copy of the catalogue's SISDel
    fs::path baselineOut;        ///< where bsdtar writes its archives
    std::vector<AppFiles> apps;  ///< in backup order; those without files are left out
    int skippedApps = 0;         ///< ticked applications none of whose files exist
    long long files = 0;         ///< files archived, summed over the archives
    long long bytes = 0;         ///< their bytes
};

// ------------------------------------------------------------ file content

std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::uint64_t Next(std::uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

/// 1 to 9 KB that deflate packs about 2.3 times: random bytes, half of the
/// picks replaced by words from a small vocabulary shared by every file, the
/// way code and resources repeat their tokens. The same path always gives the same bytes.
std::string ContentFor(const std::string& relative) {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> vocabulary;
        std::uint64_t state = 0x9E3779B97F4A7C15ULL;
        for (std::size_t i = 0; i < 32; ++i) {
            std::string word(4 + i % 8, '\0');
            for (char& c : word) c = static_cast<char>(Next(state) & 0xFF);
            vocabulary.push_back(std::move(word));
        }
        return vocabulary;
    }();
    std::uint64_t state = Fnv1a(relative) | 1;
    const std::size_t size = 1024 + static_cast<std::size_t>(Next(state) % 8192);
    std::string content;
    content.reserve(size + 16);
    while (content.size() < size) {
        const std::uint64_t roll = Next(state);
        if ((roll & 1) == 0)
            content += words[(roll >> 8) & 31];
        else
            content += static_cast<char>((roll >> 8) & 0xFF);
    }
    content.resize(size);
    return content;
}

void WriteFile(const fs::path& path, const std::string& content) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + path.string());
    const std::size_t written = std::fwrite(content.data(), 1, content.size(), out);
    if (std::fclose(out) != 0 || written != content.size()) throw std::runtime_error("cannot write " + path.string());
}

// ------------------------------------------------------------------ fixture

const BackupCase& Case() {
    static const BackupCase fixture = [] {
        BackupCase made;
        made.firmware = BenchRoot() / "firmware";
        made.program = BenchRoot() / "program";
        made.baselineOut = BenchRoot() / "bsdtar";
        GeneratorOptions options;
        options.outputDir = made.firmware;
        options.languages = kLanguages;
        options.fileSize = 0;  // the backed-up files get their bytes below
        GenerateFirmware(options);
        fs::create_directories(made.program);
        fs::copy(fs::path(VESTRANE_BENCH_PROGRAM_DIR) / "SISDel", made.program / "SISDel", fs::copy_options::recursive);

        const QString firmware = ToQString(made.firmware);
        const ProgramFolder program(ToQString(made.program));
        RealFileSystem real;
        FirmwareLookup lookup(real);
        const QString root = FirmwareLookup::RootPath(firmware);
        ListAssembler assembler(program, lookup, firmware);
        std::vector<ListEntry> unused;
        QSet<QString> names;
        std::map<std::string, bool> written;  // every file once, however many applications name it
        assembler.CollectCheckedApps(Selection{Ticks::AllApplications(), {}}, ListTarget::Staging, unused,
                                     [&](const QString& name, const QStringList& lines) {
                                         // Two applications under one name would share an archive, which
                                         // the baseline does not model.
                                         if (names.contains(name))
                                             throw std::runtime_error("two applications share an archive name");
                                         names.insert(name);
                                         AppFiles app{name, {}, {}};
                                         std::vector<std::string> seen;
                                         for (const QString& line : lines) {
                                             const auto resolved = lookup.Resolve(firmware, line);
                                             if (!resolved || resolved->type != EntryType::File) continue;
                                             const std::string relative =
                                                 ToSystemPath(resolved->path.mid(root.size() + 1));
                                             if (std::find(seen.begin(), seen.end(), relative) != seen.end()) continue;
                                             seen.push_back(relative);
                                             app.relative.push_back(relative);
                                         }
                                         if (app.relative.empty()) {
                                             ++made.skippedApps;
                                             return;
                                         }
                                         made.apps.push_back(std::move(app));
                                     });

        fs::create_directories(BenchRoot() / "lists");
        for (std::size_t i = 0; i < made.apps.size(); ++i) {
            AppFiles& app = made.apps[i];
            std::string list;
            for (const std::string& relative : app.relative) {
                const std::string content = ContentFor(relative);
                if (!written[relative]) WriteFile(made.firmware / relative, content);
                written[relative] = true;
                list += relative + '\n';
                ++made.files;
                made.bytes += static_cast<long long>(content.size());
            }
            app.listFile = BenchRoot() / "lists" / (std::to_string(i) + ".txt");
            WriteFile(app.listFile, list);
        }
        SettleDisk();
        return made;
    }();
    return fixture;
}

/// Removes what a run wrote and writes out the page cache, so neither the
/// freeing nor the write-back of one run lands in the next run's timing.
void ClearOutputs(const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    SettleDisk();
}

/// The regular files a zip archive holds, sorted; nothing when it cannot be read.
std::vector<std::string> FilesIn(const fs::path& zip) {
    std::vector<std::string> files;
    archive* reader = archive_read_new();
    archive_read_support_format_zip(reader);
    if (archive_read_open_filename(reader, zip.c_str(), 64 * 1024) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            if (archive_entry_filetype(entry) == AE_IFREG) files.emplace_back(archive_entry_pathname(entry));
            archive_read_data_skip(reader);
        }
    }
    archive_read_free(reader);
    std::sort(files.begin(), files.end());
    return files;
}

/// Whether every archive holds exactly its application's files; the first
/// mismatch is told in `why`.
bool ArchivesHoldTheFiles(const BackupCase& fixture, const std::vector<fs::path>& archives, std::string& why) {
    for (std::size_t i = 0; i < fixture.apps.size(); ++i) {
        std::vector<std::string> expected = fixture.apps[i].relative;
        std::sort(expected.begin(), expected.end());
        if (FilesIn(archives[i]) != expected) {
            why = archives[i].string() + " does not hold exactly the files of " + fixture.apps[i].name.toStdString();
            return false;
        }
    }
    return true;
}

std::uintmax_t SizeOf(const std::vector<fs::path>& archives) {
    std::uintmax_t bytes = 0;
    for (const fs::path& archive : archives) bytes += fs::file_size(archive);
    return bytes;
}

void ReportSize(benchmark::State& state, const BackupCase& fixture, std::uintmax_t archiveBytes) {
    state.counters["files"] = static_cast<double>(fixture.files);
    state.counters["archives"] = static_cast<double>(fixture.apps.size());
    state.counters["input_bytes"] = static_cast<double>(fixture.bytes);
    state.counters["archive_bytes"] = static_cast<double>(archiveBytes);
}

// ------------------------------------------------------------------ Backup

/// Runs `call`, adding its duration to `sum`.
template <typename Call>
auto Timed(double& sum, Call call) {
    const auto start = Clock::now();
    auto result = call();
    sum += SecondsSince(start);
    return result;
}

/// Sums the time spent in the file-system calls of the staging copies and
/// of the lookup; what is left of a run is the archiver's.
class TimingFileSystem final : public FileSystemDecorator {
public:
    using FileSystemDecorator::FileSystemDecorator;

    EntryInfo Stat(const QString& path, std::error_code& error) override {
        return Timed(lookup_, [&] { return inner_.Stat(path, error); });
    }
    bool List(const QString& folder, std::vector<DirEntry>& entries, std::error_code& error) override {
        return Timed(lookup_, [&] { return inner_.List(folder, entries, error); });
    }
    QString CanonicalPath(const QString& path, std::error_code& error) override {
        return Timed(lookup_, [&] { return inner_.CanonicalPath(path, error); });
    }
    bool RemoveTree(const QString& path, std::error_code& error) override {
        return Timed(staging_, [&] { return inner_.RemoveTree(path, error); });
    }
    bool MakePath(const QString& folder, std::error_code& error) override {
        return Timed(staging_, [&] { return inner_.MakePath(folder, error); });
    }
    bool CopyFile(const QString& from, const QString& to, std::error_code& error) override {
        return Timed(staging_, [&] { return inner_.CopyFile(from, to, error); });
    }

    double StagingSeconds() const { return staging_; }
    double LookupSeconds() const { return lookup_; }

private:
    double staging_ = 0;
    double lookup_ = 0;
};

void BM_Backup(benchmark::State& state, bool check) {
    const BackupCase& fixture = Case();
    const QString firmware = ToQString(fixture.firmware);
    const ProgramFolder program(ToQString(fixture.program));
    ArchiveSetup setup{program, QString::fromUtf8(VESTRANE_BENCH_ARCHIVER), true,
                       QString::fromUtf8(VESTRANE_BENCH_ARCHIVER)};
    setup.checkArchives = check;
    const Selection all{Ticks::AllApplications(), {}};
    RealFileSystem real;
    double staging = 0;
    double lookup = 0;
    double total = 0;
    for (auto _ : state) {
        ClearOutputs({fixture.program / "back", fixture.program / "temp"});
        TimingFileSystem fs(real);
        const auto start = Clock::now();
        const ArchiveRunResult result = Backup(setup, fs, firmware, all);
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
        staging += fs.StagingSeconds();
        lookup += fs.LookupSeconds();

        const auto written = std::count_if(result.archives.begin(), result.archives.end(), [](const auto& outcome) {
            return outcome.status == ArchiveOutcome::Status::Written;
        });
        for (const ArchiveOutcome& outcome : result.archives) {
            if (!outcome.Succeeded()) {
                const QString why = QStringLiteral("backup of %1 failed: %2").arg(outcome.name, outcome.detail);
                state.SkipWithError(why.toStdString().c_str());
                return;
            }
        }
        if (static_cast<std::size_t>(written) != fixture.apps.size()) {
            state.SkipWithError("Backup wrote another number of archives than there are applications with files");
            return;
        }
    }
    std::vector<fs::path> archives;
    for (const AppFiles& app : fixture.apps) archives.push_back(ToSystemPath(ArchivePath(program, app.name)));
    std::string why;
    if (!ArchivesHoldTheFiles(fixture, archives, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    ReportSize(state, fixture, SizeOf(archives));
    const auto share = [&](double seconds) {
        return benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
    };
    state.counters["staging_ms"] = share(staging);
    state.counters["lookup_ms"] = share(lookup);
    state.counters["archiver_ms"] = share(total - staging - lookup);
}

// ------------------------------------------------------------- baseline

/// Runs a program to its end without a shell; true when it exits with 0.
bool Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv.front(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

fs::path BaselineArchive(const BackupCase& fixture, std::size_t index) {
    return fixture.baselineOut / (std::to_string(index) + ".zip");
}

void BM_BackupBaseline(benchmark::State& state) {
    const BackupCase& fixture = Case();
    for (auto _ : state) {
        ClearOutputs({fixture.baselineOut});
        fs::create_directories(fixture.baselineOut);
        const auto start = Clock::now();
        for (std::size_t i = 0; i < fixture.apps.size(); ++i) {
            if (!Run({"bsdtar", "--format", "zip", "-cf", BaselineArchive(fixture, i).string(), "-C",
                      fixture.firmware.string(), "-T", fixture.apps[i].listFile.string()})) {
                state.SkipWithError(("bsdtar failed on " + fixture.apps[i].listFile.string()).c_str());
                return;
            }
        }
        state.SetIterationTime(SecondsSince(start));
    }
    std::vector<fs::path> archives;
    for (std::size_t i = 0; i < fixture.apps.size(); ++i) archives.push_back(BaselineArchive(fixture, i));
    std::string why;
    if (!ArchivesHoldTheFiles(fixture, archives, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    ReportSize(state, fixture, SizeOf(archives));
    state.counters["skipped_apps"] = fixture.skippedApps;
}

// ------------------------------------------------------------------ Return

/// Removes every backed-up file from the firmware, as Delete does, so that
/// Return and the baseline both have all of them to put back.
void RemoveBackedUpFiles(const fs::path& firmware, const std::vector<AppFiles>& apps) {
    for (const AppFiles& app : apps) {
        for (const std::string& relative : app.relative) {
            std::error_code ignored;
            fs::remove(firmware / relative, ignored);
        }
    }
    SettleDisk();
}

/// Whether every backed-up file is back with the bytes it was written with.
bool FilesAreBack(const fs::path& firmware, const std::vector<AppFiles>& apps,
                  std::string (*content)(const std::string&), std::string& why) {
    for (const AppFiles& app : apps) {
        for (const std::string& relative : app.relative) {
            std::string bytes;
            std::FILE* in = std::fopen((firmware / relative).c_str(), "rb");
            if (in != nullptr) {
                std::array<char, 16384> buffer{};
                std::size_t got = 0;
                while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) bytes.append(buffer.data(), got);
                std::fclose(in);
            }
            if (in == nullptr || bytes != content(relative)) {
                why = relative + " did not come back whole";
                return false;
            }
        }
    }
    return true;
}

/// What Return reads: the archives a Backup with the real archiver wrote,
/// made once.
struct ReturnCase {
    fs::path firmware;
    fs::path program;
    std::vector<AppFiles> apps;
    std::vector<fs::path> archives;  ///< back/NAME.rsis of each application
    Selection selection;
    std::string (*content)(const std::string&) = nullptr;
    long long files = 0;
    long long bytes = 0;
};

/// Backs `fixture` up once; false with `why` when the Backup failed.
bool BackUpOnce(ReturnCase& fixture, std::string& why) {
    ClearOutputs({fixture.program / "back", fixture.program / "temp"});
    const ProgramFolder program(ToQString(fixture.program));
    RealFileSystem real;
    const ArchiveRunResult result = Backup({program, QString::fromUtf8(VESTRANE_BENCH_ARCHIVER)}, real,
                                           ToQString(fixture.firmware), fixture.selection);
    for (const ArchiveOutcome& outcome : result.archives) {
        if (!outcome.Succeeded()) {
            why = QStringLiteral("backup of %1 failed: %2").arg(outcome.name, outcome.detail).toStdString();
            return false;
        }
    }
    for (const AppFiles& app : fixture.apps) fixture.archives.push_back(ToSystemPath(ArchivePath(program, app.name)));
    SettleDisk();
    return true;
}

/// The generated firmware of Backup, every application backed up.
ReturnCase& WholeFirmware() {
    static ReturnCase fixture = [] {
        const BackupCase& backup = Case();
        ReturnCase made{backup.firmware, backup.program, backup.apps, {}, Selection{Ticks::AllApplications(), {}},
                        &ContentFor,     backup.files,   backup.bytes};
        return made;
    }();
    return fixture;
}

constexpr int kOneFolderFiles = 16000;

std::string SmallContentFor(const std::string& relative) { return relative + '\n'; }

/// 16,000 small files in one folder, listed by one user list.
ReturnCase& OneFolder() {
    static ReturnCase fixture = [] {
        ReturnCase made;
        made.firmware = BenchRoot() / "one-folder" / "firmware";
        made.program = BenchRoot() / "one-folder" / "program";
        made.content = &SmallContentFor;
        fs::create_directories(made.firmware / "data" / "many");
        fs::create_directories(made.program / "MyApp");
        AppFiles app{QStringLiteral("OneFolder"), {}, {}};
        std::string list;
        for (int i = 0; i < kOneFolderFiles; ++i) {
            const std::string relative = "data/many/file" + std::to_string(i) + ".dat";
            const std::string content = SmallContentFor(relative);
            WriteFile(made.firmware / relative, content);
            app.relative.push_back(relative);
            list += "\\data\\many\\file" + std::to_string(i) + ".dat\r\n";
            ++made.files;
            made.bytes += static_cast<long long>(content.size());
        }
        WriteFile(made.program / "MyApp" / "OneFolder.txt", list);
        made.apps.push_back(std::move(app));
        made.selection.userLists = {QStringLiteral("OneFolder")};
        SettleDisk();
        return made;
    }();
    return fixture;
}

void ReportReturn(benchmark::State& state, const ReturnCase& fixture) {
    std::string why;
    if (!FilesAreBack(fixture.firmware, fixture.apps, fixture.content, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    state.counters["files"] = static_cast<double>(fixture.files);
    state.counters["archives"] = static_cast<double>(fixture.archives.size());
    state.counters["bytes"] = static_cast<double>(fixture.bytes);
}

void BM_Return(benchmark::State& state, ReturnCase& (*which)()) {
    ReturnCase& fixture = which();
    std::string why;
    if (fixture.archives.empty() && !BackUpOnce(fixture, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const ProgramFolder program(ToQString(fixture.program));
    const ArchiveSetup setup{program, QString::fromUtf8(VESTRANE_BENCH_ARCHIVER), true,
                             QString::fromUtf8(VESTRANE_BENCH_ARCHIVER)};
    const QString firmware = ToQString(fixture.firmware);
    RealFileSystem real;
    for (auto _ : state) {
        RemoveBackedUpFiles(fixture.firmware, fixture.apps);
        const auto start = Clock::now();
        const ArchiveRunResult result = Return(setup, real, firmware, fixture.selection);
        state.SetIterationTime(SecondsSince(start));
        for (const ArchiveOutcome& outcome : result.archives) {
            // Applications with no file in the firmware have no archive.
            if (outcome.status == ArchiveOutcome::Status::Missing) continue;
            if (!outcome.Succeeded()) {
                const QString text = QStringLiteral("return of %1 failed: %2").arg(outcome.name, outcome.detail);
                state.SkipWithError(text.toStdString().c_str());
                return;
            }
        }
    }
    ReportReturn(state, fixture);
}

void BM_ReturnBaseline(benchmark::State& state, ReturnCase& (*which)()) {
    ReturnCase& fixture = which();
    std::string why;
    if (fixture.archives.empty() && !BackUpOnce(fixture, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        RemoveBackedUpFiles(fixture.firmware, fixture.apps);
        const auto start = Clock::now();
        for (const fs::path& archive : fixture.archives) {
            if (!Run({"bsdtar", "-xf", archive.string(), "-C", fixture.firmware.string()})) {
                state.SkipWithError(("bsdtar failed on " + archive.string()).c_str());
                return;
            }
        }
        state.SetIterationTime(SecondsSince(start));
    }
    ReportReturn(state, fixture);
}

}  // namespace
}  // namespace vestrane::bench

int main(int argc, char** argv) {
    using namespace vestrane::bench;
    // Each run takes about a second; a handful per side keeps the whole
    // program within a minute or two.
    constexpr int kRuns = 5;
    benchmark::RegisterBenchmark("Backup", BM_Backup, true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRuns)
        ->UseManualTime();
    // The same without reading each new archive back: what the check costs.
    benchmark::RegisterBenchmark("BackupUnchecked", BM_Backup, false)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRuns)
        ->UseManualTime();
    benchmark::RegisterBenchmark("BackupBaseline", BM_BackupBaseline)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRuns)
        ->UseManualTime();
    // Return of the same archives against bsdtar extracting them, and of
    // 16,000 files into one folder.
    benchmark::RegisterBenchmark("Return", BM_Return, &WholeFirmware)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRuns)
        ->UseManualTime();
    benchmark::RegisterBenchmark("ReturnBaseline", BM_ReturnBaseline, &WholeFirmware)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRuns)
        ->UseManualTime();
    benchmark::RegisterBenchmark("ReturnOneFolder", BM_Return, &OneFolder)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRuns)
        ->UseManualTime();
    benchmark::RegisterBenchmark("ReturnOneFolderBaseline", BM_ReturnBaseline, &OneFolder)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRuns)
        ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
