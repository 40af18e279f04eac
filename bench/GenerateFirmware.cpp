// SPDX-License-Identifier: GPL-3.0-or-later
// vestrane-genfw: writes a large synthetic firmware folder for benchmarks.

#include "FirmwareGenerator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>

namespace {

// When the option is absent, value is left untouched and the caller's default stands. A non-number
// or a value outside min..max prints a message naming the option and returns false.
bool ReadCount(const QCommandLineParser& parser, const QCommandLineOption& option, long long min, long long max,
               long long& value) {
    if (!parser.isSet(option)) return true;
    bool ok = false;
    const long long read = parser.value(option).toLongLong(&ok);
    if (!ok || read < min || read > max) {
        std::fprintf(stderr, "vestrane-genfw: --%s must be a number from %lld to %lld\n",
                     qPrintable(option.names().constFirst()), min, max);
        return false;
    }
    value = read;
    return true;
}

// Built from UTF-16, so std::filesystem::path converts to the native encoding and non-ASCII folder
// names survive.
std::filesystem::path NativePath(const QString& text) { return std::filesystem::path(text.toStdU16String()); }

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vestrane-genfw"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a synthetic unpacked firmware: the files of a reference ROM, its localized "
                       "resources for the first N language codes, and every path of the catalogue lists."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("OUTDIR"),
                                 QStringLiteral("Folder to write the firmware into (empty or missing)."));
    const QCommandLineOption languagesOption(QStringLiteral("languages"),
                                             QStringLiteral("Number of languages, 1 to 110 (default 20)."),
                                             QStringLiteral("N"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"),
                                         QStringLiteral("Copies of the whole tree (default 1)."), QStringLiteral("K"));
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Folder with rom-files.txt and rom-lang-bases.txt."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption listsOption(QStringLiteral("lists"),
                                         QStringLiteral("Catalogue list folder (SISDel) whose paths must exist."),
                                         QStringLiteral("DIR"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Bytes per file (default 64)."),
                                        QStringLiteral("BYTES"));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"), QStringLiteral("Seed of the folder spellings (default 1)."), QStringLiteral("S"));
    parser.addOptions({languagesOption, scaleOption, dataOption, listsOption, sizeOption, seedOption});
    // process() handles --help and rejects unknown options by exiting before anything below runs.
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    // Exit status 2 marks a usage error, as do bad numbers below; status 1 is kept for a failed
    // generation.
    if (positional.size() != 1) {
        std::fprintf(stderr, "vestrane-genfw: give exactly one output folder (see --help)\n");
        return 2;
    }

    vestrane::GeneratorOptions options;
    options.outputDir = NativePath(positional.constFirst());
    if (parser.isSet(dataOption)) options.dataDir = NativePath(parser.value(dataOption));
    if (parser.isSet(listsOption)) options.listDir = NativePath(parser.value(listsOption));

    // The values are read into long long, seeded with the defaults, so each is range-checked
    // before being narrowed. A seed up to 0xFFFFFFFF fits std::uint32_t exactly.
    long long languages = options.languages;
    long long scale = options.scale;
    long long size = static_cast<long long>(options.fileSize);
    long long seed = options.seed;
    // The checks short-circuit, so only the first bad option is reported. The size is capped at 1
    // << 24 bytes, which is 16 MiB per file.
    if (!ReadCount(parser, languagesOption, 1, 110, languages) || !ReadCount(parser, scaleOption, 1, 999, scale) ||
        !ReadCount(parser, sizeOption, 0, 1 << 24, size) || !ReadCount(parser, seedOption, 0, 0xFFFFFFFFLL, seed))
        return 2;
    options.languages = static_cast<int>(languages);
    options.scale = static_cast<int>(scale);
    options.fileSize = static_cast<std::size_t>(size);
    options.seed = static_cast<std::uint32_t>(seed);

    try {
        // Only the generation is timed, not the argument parsing.
        const auto start = std::chrono::steady_clock::now();
        const vestrane::GeneratorResult result = vestrane::GenerateFirmware(options);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%zu files in %zu folders, %llu bytes, %zu languages, %zu list paths per copy; %.1f s\n",
                    result.files, result.folders, static_cast<unsigned long long>(result.bytes),
                    result.languages.size(), result.listPaths, took.count());
        // Clashes are counted per copy, so with a scale of K the tree lacks K times this many
        // files.
        if (result.clashes > 0)
            std::printf("%zu paths per copy left out: a folder has the same name\n", result.clashes);
    } catch (const std::exception& error) {
        // Generator errors already name the file and the reason, so the message is printed as it
        // stands.
        std::fprintf(stderr, "vestrane-genfw: %s\n", error.what());
        return 1;
    }
    return 0;
}
