// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the detection and removal benchmarks share: a temporary folder that
// goes away at exit, a file system that counts its calls, and the small
// conversions between the generator's paths and the engine's.

#include "FirmwareGenerator.h"

#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"

#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace vestrane::bench {

/// The program folder whose SISDel lists the benchmarks read: the source
/// tree's, so a run needs no installed data.
inline ProgramFolder BenchProgram() { return ProgramFolder(QString::fromUtf8(VESTRANE_BENCH_PROGRAM_DIR)); }

/// A fresh folder under /tmp, removed with everything in it on destruction.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = "/tmp/vestrane-bench.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder under /tmp");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// The one temporary folder of the process, made on first use. A static
/// owner removes it when the benchmarks end normally.
inline const std::filesystem::path& BenchRoot() {
    static const auto folder = std::make_unique<TempFolder>();
    return folder->Path();
}

/// Counts every call on its way to the wrapped file system.
class CountingFileSystem final : public FileSystemDecorator {
public:
    struct Counts {
        long long stat = 0;
        long long list = 0;
        long long listedEntries = 0;  ///< entries all List calls returned
        long long canonical = 0;
        long long removeFile = 0;
        long long removeDirectory = 0;
        long long removeTree = 0;
        long long other = 0;  ///< MakePath, CopyFile: none expected

        long long Calls() const { return stat + list + canonical + removeFile + removeDirectory + removeTree + other; }
    };

    using FileSystemDecorator::FileSystemDecorator;

    EntryInfo Stat(const QString& path, std::error_code& error) override {
        ++counts_.stat;
        return inner_.Stat(path, error);
    }
    bool List(const QString& folder, std::vector<DirEntry>& entries, std::error_code& error) override {
        ++counts_.list;
        if (recordListed_) listed_.push_back(folder);
        const auto before = entries.size();
        const bool listed = inner_.List(folder, entries, error);
        counts_.listedEntries += static_cast<long long>(entries.size() - before);
        return listed;
    }
    bool RemoveFile(const QString& path, std::error_code& error) override {
        ++counts_.removeFile;
        return inner_.RemoveFile(path, error);
    }
    bool RemoveDirectory(const QString& path, std::error_code& error) override {
        ++counts_.removeDirectory;
        return inner_.RemoveDirectory(path, error);
    }
    bool RemoveTree(const QString& path, std::error_code& error) override {
        ++counts_.removeTree;
        return inner_.RemoveTree(path, error);
    }
    bool MakePath(const QString& folder, std::error_code& error) override {
        ++counts_.other;
        return inner_.MakePath(folder, error);
    }
    bool CopyFile(const QString& from, const QString& to, std::error_code& error) override {
        ++counts_.other;
        return inner_.CopyFile(from, to, error);
    }
    QString CanonicalPath(const QString& path, std::error_code& error) override {
        ++counts_.canonical;
        return inner_.CanonicalPath(path, error);
    }

    const Counts& Tally() const { return counts_; }

    /// Keep the folders List is asked for, in call order.
    void RecordListed() { recordListed_ = true; }
    const std::vector<QString>& Listed() const { return listed_; }

private:
    Counts counts_;
    bool recordListed_ = false;
    std::vector<QString> listed_;
};

/// Per-iteration averages of the calls, as benchmark counters.
inline void ReportCalls(benchmark::State& state, const CountingFileSystem::Counts& total) {
    const auto average = [&](long long value) {
        return benchmark::Counter(static_cast<double>(value), benchmark::Counter::kAvgIterations);
    };
    state.counters["fs_calls"] = average(total.Calls());
    state.counters["stat"] = average(total.stat);
    state.counters["list"] = average(total.list);
    state.counters["listed_entries"] = average(total.listedEntries);
    if (total.canonical > 0) state.counters["canonical"] = average(total.canonical);
}

inline void Add(CountingFileSystem::Counts& sum, const CountingFileSystem::Counts& more) {
    sum.stat += more.stat;
    sum.list += more.list;
    sum.listedEntries += more.listedEntries;
    sum.canonical += more.canonical;
    sum.removeFile += more.removeFile;
    sum.removeDirectory += more.removeDirectory;
    sum.removeTree += more.removeTree;
    sum.other += more.other;
}

inline QString ToQString(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

/// The bytes a system call takes for a native path.
inline std::string ToSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

/// Writes out what the generator left in the page cache, so write-back
/// does not land inside a timed run. Benchmarks generate empty files: the
/// size changes nothing that is timed, and data blocks would make both
/// write-back and freeing (slow with online discard) far costlier on both
/// sides alike, hiding the difference that is measured.
inline void SettleDisk() { ::sync(); }

/// Seconds since `start`, for manual timing.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace vestrane::bench
