// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the package stubs of a firmware with 200 of them: every stub read
// and parsed, every file it names looked up and measured, as `packages`
// does after start-up. The stubs are the real ones of the test data, each
// copied under many names; the firmware holds every file they name, in
// folders of mixed case, so each lookup goes through the case-blind match.

#include "BenchFirmware.h"

#include "engine/Packages.h"
#include "engine/SisPackage.h"
#include "platform/FirmwareLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vestrane::bench {
namespace {

constexpr int kStubs = 200;

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

const QString& PackagesFirmware() {
    static const QString firmware = [] {
        const QString root = ToQString(BenchRoot() / "packages");
        const QDir stubs(QStringLiteral(VESTRANE_BENCH_STUBS_DIR));
        const QStringList names = stubs.entryList({QStringLiteral("*.sis")}, QDir::Files, QDir::Name);
        for (int i = 0; i < kStubs; ++i) {
            const QString& name = names.at(i % names.size());
            QFile source(stubs.filePath(name));
            if (!source.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + name.toStdString());
            const QByteArray bytes = source.readAll();
            WriteFile(root + QStringLiteral("/System/Install/%1_").arg(i, 3, 10, QLatin1Char('0')) + name, bytes);
            if (i < names.size()) {
                // The files in upper case, as a firmware image often spells them.
                for (const QString& line : ParseSisPackage(bytes).lines)
                    WriteFile(root + QString(line).replace(u'\\', u'/').toUpper(), QByteArray(1024, 'x'));
            }
        }
        SettleDisk();
        return root;
    }();
    return firmware;
}

void BM_Packages(benchmark::State& state) {
    const QString& firmware = PackagesFirmware();
    qint64 files = 0;
    qint64 present = 0;
    for (auto _ : state) {
        RealFileSystem fs;
        FirmwareLookup lookup(fs);
        const FirmwarePackages read = ReadFirmwarePackages(lookup, firmware);
        if (read.packages.size() != kStubs || !read.Complete()) {
            state.SkipWithError("not every stub was read");
            return;
        }
        files = 0;
        present = 0;
        for (const FirmwarePackage& package : read.packages) {
            files += package.files;
            present += package.present;
        }
        benchmark::DoNotOptimize(read);
    }
    state.counters["stubs"] = kStubs;
    state.counters["files"] = static_cast<double>(files);
    state.counters["present"] = static_cast<double>(present);
}
BENCHMARK(BM_Packages)->Name("Packages")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vestrane::bench

BENCHMARK_MAIN();
