// SPDX-License-Identifier: GPL-3.0-or-later
// Detection on a large synthetic firmware against the floor of one stat()
// per path it tests, spelt as on disk.
//
// Two firmwares, 20 languages each, folder names in varied case:
//   full  every file of the reference ROM plus every path the catalogue
//         lists name, so every application is present;
//   bare  the ROM's files alone, so applications it lacks are probed through
//         every candidate.

#include "BenchFirmware.h"
#include "ListSpellingFloor.h"

#include "engine/Catalogue.h"
#include "engine/Detection.h"
#include "engine/LanguageCodes.h"
#include "platform/FirmwareLookup.h"
#include "platform/ListFile.h"

#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vestrane::bench {
namespace {

struct DetectionCase {
    QString firmware;
    /// What CheckApps tests, in its order, each spelt as on disk as far as
    /// the path exists: the 110 language probes, then per application its
    /// candidates up to the first present one.
    std::vector<std::string> tested;
    /// The same lines as the lists spell them, for the list-spelling floor.
    std::vector<std::string> testedLines;
    /// The same without stopping at a present candidate.
    std::vector<std::string> all;
    /// The folders detection lists.
    std::vector<std::string> listed;
    int presentApps = 0;
};

/// The candidates of one application, as ProbeApp builds them.
QStringList CandidatesOf(const ProgramFolder& program, const CatalogueEntry& entry, const QStringList& languages) {
    const QString argument = ProbeArgument(entry);
    const bool withLanguages = entry.probe == ProbeMode::WithLanguages;
    QStringList candidates =
        LoadListFile(program.File(withLanguages ? QStringLiteral("SISDel\\") + argument : argument));
    if (!withLanguages || languages.isEmpty()) return candidates;
    const QStringList languageLines = LoadListFile(program.File(QStringLiteral("SISDel\\lang\\") + argument));
    for (const QString& code : languages) {
        for (const QString& line : languageLines) candidates.append(line + QStringLiteral(".r") + code);
    }
    return candidates;
}

DetectionCase MakeCase(const std::string& name, bool withListPaths) {
    GeneratorOptions options;
    options.outputDir = BenchRoot() / ("detect-" + name);
    options.languages = 20;
    options.fileSize = 0;
    if (!withListPaths) options.listDir.clear();
    GenerateFirmware(options);
    SettleDisk();

    DetectionCase result;
    result.firmware = ToQString(options.outputDir);
    const ProgramFolder program = BenchProgram();
    RealFileSystem fs;
    FirmwareLookup lookup(fs);
    // Resolving once, outside any timing, gives the on-disk spelling. A
    // line that leaves the firmware costs detection no call and is left out.
    const auto onDisk = [&](const QString& line) {
        const auto resolved = lookup.Resolve(result.firmware, line);
        return resolved ? ToSystemPath(resolved->path) : std::string();
    };
    for (const QString& code : LanguageCodes()) {
        const QString line = QStringLiteral("\\resource\\avkon.r") + code;
        result.testedLines.push_back(line.toStdString());
        const std::string path = onDisk(line);
        if (path.empty()) continue;
        result.tested.push_back(path);
        result.all.push_back(path);
    }
    const QStringList languages = PresentLanguages(lookup, result.firmware);
    for (QStringView base : DetectionOrder()) {
        bool present = false;
        for (const QString& line : CandidatesOf(program, *FindEntryByBase(base), languages)) {
            const std::string path = onDisk(line);
            if (!path.empty()) result.all.push_back(path);
            if (present) continue;
            result.testedLines.push_back(line.toStdString());
            if (!path.empty()) result.tested.push_back(path);
            present = lookup.IsPresent(result.firmware, line);
        }
        if (present) ++result.presentApps;
    }

    CountingFileSystem recorder(fs);
    recorder.RecordListed();
    FirmwareLookup cold(recorder);
    CheckApps(program, result.firmware, cold);
    for (const QString& folder : recorder.Listed()) result.listed.push_back(ToSystemPath(folder));
    return result;
}

const DetectionCase& CaseNamed(const std::string& name) {
    static std::map<std::string, DetectionCase> cases;
    auto it = cases.find(name);
    if (it == cases.end()) it = cases.emplace(name, MakeCase(name, name == "full")).first;
    return it->second;
}

void BM_Detection(benchmark::State& state, const std::string& name) {
    const DetectionCase& fixture = CaseNamed(name);
    const ProgramFolder program = BenchProgram();
    RealFileSystem real;
    CountingFileSystem::Counts total;
    int present = 0;
    for (auto _ : state) {
        // The listing cache lives for one command: every run starts cold.
        CountingFileSystem fs(real);
        FirmwareLookup lookup(fs);
        const DetectionResult result = CheckApps(program, fixture.firmware, lookup);
        if (!result.Completed()) {
            state.SkipWithError(qPrintable(result.end.error));
            return;
        }
        present = static_cast<int>(result.PresentApplications().size());
        Add(total, fs.Tally());
    }
    if (present != fixture.presentApps) {
        state.SkipWithError("detection and the candidate list disagree on the present applications");
        return;
    }
    ReportCalls(state, total);
    state.counters["paths"] = static_cast<double>(fixture.tested.size());
    state.counters["present_apps"] = present;
}

/// One stat() per path, in a plain loop.
void StatLoop(benchmark::State& state, const std::vector<std::string>& paths) {
    long long files = 0;
    for (auto _ : state) {
        files = 0;
        for (const std::string& path : paths) {
            struct stat info {};
            if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ++files;
        }
        benchmark::DoNotOptimize(files);
    }
    state.counters["paths"] = static_cast<double>(paths.size());
    state.counters["fs_calls"] = static_cast<double>(paths.size());
    state.counters["files"] = static_cast<double>(files);
}

void BM_DetectionFloor(benchmark::State& state, const std::string& name) { StatLoop(state, CaseNamed(name).tested); }

void BM_DetectionFloorAll(benchmark::State& state, const std::string& name) { StatLoop(state, CaseNamed(name).all); }

/// The lines detection tests, as the lists spell them, resolved folder by
/// folder against listings read once each: the floor for a case-blind
/// lookup.
void BM_DetectionListBaseline(benchmark::State& state, const std::string& name) {
    const DetectionCase& fixture = CaseNamed(name);
    const std::string firmware = ToSystemPath(fixture.firmware);
    long long files = 0;
    std::size_t folders = 0;
    for (auto _ : state) {
        ListSpellingFloor floor(firmware);
        files = 0;
        for (const std::string& line : fixture.testedLines) {
            if (floor.SizeOf(line) >= 0) ++files;
        }
        folders = floor.FoldersRead();
        benchmark::DoNotOptimize(files);
    }
    state.counters["paths"] = static_cast<double>(fixture.testedLines.size());
    state.counters["files"] = static_cast<double>(files);
    state.counters["list"] = static_cast<double>(folders);
}

/// Reading the folders detection lists, names only, in a plain loop: what
/// any lookup that reads folders to match names pays at least.
void BM_DetectionListFloor(benchmark::State& state, const std::string& name) {
    const DetectionCase& fixture = CaseNamed(name);
    long long entries = 0;
    for (auto _ : state) {
        entries = 0;
        for (const std::string& folder : fixture.listed) {
            DIR* dir = ::opendir(folder.c_str());
            if (dir == nullptr) continue;
            while (const dirent* entry = ::readdir(dir)) {
                benchmark::DoNotOptimize(entry->d_name[0]);
                ++entries;
            }
            ::closedir(dir);
        }
    }
    state.counters["paths"] = static_cast<double>(fixture.tested.size());
    state.counters["list"] = static_cast<double>(fixture.listed.size());
    state.counters["listed_entries"] = static_cast<double>(entries);
}

}  // namespace
}  // namespace vestrane::bench

int main(int argc, char** argv) {
    using namespace vestrane::bench;
    // --lines-out=PREFIX: write the lines detection tests on each firmware to
    // PREFIX-NAME.txt, for timing the floor as a whole process, and stop.
    if (argc == 2 && std::string_view(argv[1]).starts_with("--lines-out=")) {
        const std::string prefix = std::string(argv[1]).substr(12);
        for (const std::string name : {"full", "bare"}) {
            std::ofstream out(prefix + "-" + name + ".txt");
            for (const std::string& line : CaseNamed(name).testedLines) out << line << '\n';
            if (!out) return 1;
        }
        return 0;
    }
    for (const std::string name : {"full", "bare"}) {
        benchmark::RegisterBenchmark(("Detection/" + name).c_str(), BM_Detection, name)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("DetectionFloor/" + name).c_str(), BM_DetectionFloor, name)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("DetectionListBaseline/" + name).c_str(), BM_DetectionListBaseline, name)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("DetectionFloorAll/" + name).c_str(), BM_DetectionFloorAll, name)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("DetectionListFloor/" + name).c_str(), BM_DetectionListFloor, name)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
