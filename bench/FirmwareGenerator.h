// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vestrane {

/// The folder holding rom-files.txt and rom-lang-bases.txt in the source tree.
std::filesystem::path DefaultBenchDataDir();

/// The catalogue's list folder ("SISDel", with its "lang" subfolder) in the
/// source tree.
std::filesystem::path DefaultListDataDir();

/// The first `count` codes of the firmware language table, in table order
/// ("01".."09", "10".."103", "129", "157".."161", "326"). Throws
/// std::invalid_argument unless 0 <= count <= 110.
std::vector<std::string> FirstLanguageCodes(int count);

struct GeneratorOptions {
    /// Root of the firmware to build; created when missing. Meant to be empty
    /// or missing: existing files of the same name are overwritten, and on a
    /// case-sensitive file system a folder already there in another spelling
    /// would sit beside the new one.
    std::filesystem::path outputDir;
    /// Holds rom-files.txt (firmware files) and rom-lang-bases.txt (localized
    /// resources without their ".rNN" suffix), one path per line.
    std::filesystem::path dataDir = DefaultBenchDataDir();
    /// Catalogue list folder: every line of its *.txt files is created, and
    /// every line of lang/*.txt once per chosen language. Empty: none; a
    /// folder that does not exist is an error.
    std::filesystem::path listDir = DefaultListDataDir();
    /// Number of languages, the first codes of the language table (1..110).
    int languages = 20;
    /// Size of every file in bytes; the content depends on the path only.
    std::size_t fileSize = 64;
    /// Picks the spelling of every folder name; the same seed gives the same
    /// tree.
    std::uint32_t seed = 1;
    /// Copies of the whole tree (>= 1): the first at the root, the others
    /// under "\copies\002", "\copies\003", ... so removal benchmarks can reach
    /// a few hundred thousand paths.
    int scale = 1;
    /// Fill GeneratorResult::paths.
    bool collectPaths = false;
};

struct GeneratorResult {
    std::size_t files = 0;      ///< files written
    std::size_t folders = 0;    ///< folders created below outputDir
    std::uintmax_t bytes = 0;   ///< bytes written
    std::size_t listPaths = 0;  ///< distinct paths (per copy) named by the list folder, language variants included
    std::size_t clashes = 0;    ///< paths (per copy) left out because a folder of that name exists
    std::vector<std::string> languages;  ///< the codes used
    /// With collectPaths: every file written, firmware-relative, with a
    /// leading backslash and spelt as on disk.
    std::vector<std::string> paths;
};

/// Builds a synthetic unpacked firmware under options.outputDir: every path of
/// rom-files.txt; every base of rom-lang-bases.txt with ".r" + code for each
/// chosen language; "\resource\avkon.r" + code for each chosen language; every
/// list line of options.listDir and its language variants. Paths that differ
/// only in case are made once. Every folder gets one spelling (lower, upper
/// or capitalised, chosen by a hash of the seed and the folder path), the way
/// an unpacked FAT image has it; file names keep the case the data gives them.
///
/// Throws std::invalid_argument for options out of range and
/// std::runtime_error, naming the file and the reason, when an input cannot
/// be read or an output cannot be written.
GeneratorResult GenerateFirmware(const GeneratorOptions& options);

}  // namespace vestrane
