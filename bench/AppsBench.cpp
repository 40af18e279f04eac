// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the registrations of a firmware with 2,000 of them, as `apps`
// does before it looks at lists and stubs: every registration file read and
// parsed, its localisable file found and read, its executable looked up.
// The files are real ones of the test data, each copied under many names.
// The floor reads the same files whole and does nothing with them.

#include "BenchFirmware.h"

#include "engine/Applications.h"
#include "platform/FirmwareLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace vestrane::bench {
namespace {

constexpr int kRegistrations = 2000;

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray ReadWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// Real registrations with their localisable files: compressed and plain,
// with and without a NAME offset.
struct Pair {
    const char* registration;
    const char* localisable;
    const char* name;  // the localisable file's name in the registration
};
constexpr Pair kPairs[] = {
    {"photos_reg.rsc", "photos.rsc", "photos"},
    {"Creator_reg.rsc", "Creator.rsc", "Creator"},
    {"alarmeditorapp_reg.rsc", "alarmeditorapp_loc.rsc", "alarmeditorapp_loc"},
    {"interpretsis_preq1835_01_reg.rsc", "interpretsis_preq1835_01.r01", "interpretsis_preq1835_01"},
};

const QString& AppsFirmware() {
    static const QString firmware = [] {
        const QString root = ToQString(BenchRoot() / "apps");
        const QString data = QStringLiteral(VESTRANE_BENCH_REGISTRATIONS_DIR "/");
        for (int i = 0; i < kRegistrations; ++i) {
            const Pair& pair = kPairs[static_cast<size_t>(i) % std::size(kPairs)];
            WriteFile(root + QStringLiteral("/private/10003a3f/import/apps/%1_").arg(i, 4, 10, QLatin1Char('0')) +
                          QString::fromLatin1(pair.registration),
                      ReadWhole(data + QString::fromLatin1(pair.registration)));
        }
        for (const Pair& pair : kPairs) {
            const QString suffix = QString::fromLatin1(pair.localisable).section(u'.', -1);
            WriteFile(root + QStringLiteral("/resource/apps/") + QString::fromLatin1(pair.name) + u'.' + suffix,
                      ReadWhole(data + QString::fromLatin1(pair.localisable)));
        }
        SettleDisk();
        return root;
    }();
    return firmware;
}

void BM_Apps(benchmark::State& state) {
    const QString& firmware = AppsFirmware();
    for (auto _ : state) {
        RealFileSystem fs;
        FirmwareLookup lookup(fs);
        const FirmwareApps read = ReadFirmwareApps(lookup, firmware);
        if (read.apps.size() != kRegistrations || !read.problems.empty()) {
            state.SkipWithError("not every registration was read");
            return;
        }
        benchmark::DoNotOptimize(read);
    }
    state.counters["registrations"] = kRegistrations;
}
BENCHMARK(BM_Apps)->Name("Apps")->Unit(benchmark::kMillisecond);

// The same registration files and, for each, its localisable file, read
// whole and nothing more.
void BM_AppsFloor(benchmark::State& state) {
    const QString& firmware = AppsFirmware();
    const QString folder = firmware + QStringLiteral("/private/10003a3f/import/apps");
    for (auto _ : state) {
        qint64 bytes = 0;
        const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (qsizetype i = 0; i < names.size(); ++i) {
            bytes += ReadWhole(folder + u'/' + names.at(i)).size();
            const Pair& pair = kPairs[static_cast<size_t>(i) % std::size(kPairs)];
            const QString suffix = QString::fromLatin1(pair.localisable).section(u'.', -1);
            bytes +=
                ReadWhole(firmware + QStringLiteral("/resource/apps/") + QString::fromLatin1(pair.name) + u'.' + suffix)
                    .size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["registrations"] = kRegistrations;
}
BENCHMARK(BM_AppsFloor)->Name("AppsFloor")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vestrane::bench

BENCHMARK_MAIN();
