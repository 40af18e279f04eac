// SPDX-License-Identifier: GPL-3.0-or-later
#include "FirmwareGenerator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vestrane {
namespace {

namespace fs = std::filesystem;

// Each char passes through unsigned char before std::tolower, because std::tolower is undefined
// for negative values other than EOF.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads a list file into its non-empty lines and drops one trailing carriage return, so CRLF and
// LF files give the same strings. A file that fails to open records a non-fatal failure and yields
// an empty vector; callers that need lines guard this with ASSERT_FALSE.
std::vector<std::string> ReadLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

/// What a firmware folder holds, as firmware-relative paths with backslashes.
struct Tree {
    std::vector<std::string> files;                          // as spelt on disk, sorted
    std::set<std::string> lowerFiles;                        // for case-blind lookups
    std::map<std::string, std::set<std::string>> spellings;  // lower-case folder -> spellings seen
};

// Keys every entry by its path below root, with a leading backslash and backslash separators. For
// example, root/resource/apps/x.r01 becomes "\resource\apps\x.r01", the form the reference lists
// use. Files go into files and lowerFiles. Folders go only into spellings, so two folders that
// differ only in case collect two spellings under one key.
Tree Walk(const fs::path& root) {
    Tree tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = "\\" + fs::relative(entry.path(), root).generic_string();
        std::replace(relative.begin(), relative.end(), '/', '\\');
        if (entry.is_directory()) {
            tree.spellings[Lower(relative)].insert(relative);
        } else {
            tree.lowerFiles.insert(Lower(relative));
            tree.files.push_back(relative);
        }
    }
    // Directory iteration order is unspecified, so files is sorted before it is compared with the
    // sorted reported paths.
    std::sort(tree.files.begin(), tree.files.end());
    return tree;
}

class GeneratorTest : public ::testing::Test {
protected:
    // Two languages give the codes 01 and 02, and every file is 16 bytes. The seed is fixed so
    // runs repeat, and collectPaths fills result.paths for comparison with the disk.
    GeneratorOptions Options(const QTemporaryDir& dir) const {
        GeneratorOptions options;
        options.outputDir = fs::path(dir.path().toStdString());
        options.dataDir = sourceDir_ / "bench" / "data";
        options.listDir = sourceDir_ / "data" / "SISDel";
        options.languages = 2;
        options.fileSize = 16;
        options.seed = 7;
        options.collectPaths = true;
        return options;
    }

    const fs::path sourceDir_ = VESTRANE_SOURCE_DIR;
};

TEST_F(GeneratorTest, TinyFirmwareHoldsEveryPathOnceInOneSpellingPerFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const GeneratorOptions options = Options(dir);
    const GeneratorResult result = GenerateFirmware(options);
    const Tree tree = Walk(options.outputDir);

    EXPECT_EQ(result.languages, (std::vector<std::string>{"01", "02"}));
    // The reported count must equal the number of files on disk; a path written twice would leave
    // fewer files than reported.
    EXPECT_EQ(result.files, tree.files.size());
    std::vector<std::string> reported = result.paths;
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, tree.files) << "collected paths must be spelt as on disk";
    // Drops the leading backslash and turns the separators into slashes, so the firmware path
    // joins onto outputDir.
    std::string someFile = tree.files.front().substr(1);
    std::replace(someFile.begin(), someFile.end(), '\\', '/');
    EXPECT_EQ(fs::file_size(options.outputDir / someFile), options.fileSize);

    // Languages: avkon and every localized base for the two codes, none for a third.
    const std::vector<std::string> langBases = ReadLines(options.dataDir / "rom-lang-bases.txt");
    ASSERT_FALSE(langBases.empty());
    for (const std::string code : {"01", "02"}) {
        EXPECT_TRUE(tree.lowerFiles.contains("\\resource\\avkon.r" + code)) << code;
        for (const std::string& base : langBases)
            EXPECT_TRUE(tree.lowerFiles.contains(Lower(base) + ".r" + code)) << base << code;
    }
    // A third code, 03, must produce no files.
    EXPECT_FALSE(tree.lowerFiles.contains("\\resource\\avkon.r03"));
    EXPECT_FALSE(tree.lowerFiles.contains(Lower(langBases.front()) + ".r03"));

    // Every non-localized reference file.
    for (const std::string& path : ReadLines(options.dataDir / "rom-files.txt"))
        EXPECT_TRUE(tree.lowerFiles.contains(Lower(path))) << path;

    // Every catalogue list line, and every language line with both codes.
    std::size_t listFiles = 0;
    for (const fs::directory_entry& list : fs::directory_iterator(options.listDir)) {
        if (list.path().extension() != ".txt") continue;
        ++listFiles;
        for (const std::string& line : ReadLines(list.path()))
            EXPECT_TRUE(tree.lowerFiles.contains(Lower(line))) << list.path() << ": " << line;
        const fs::path langList = options.listDir / "lang" / list.path().filename();
        if (!fs::exists(langList)) continue;
        for (const std::string& line : ReadLines(langList)) {
            for (const std::string code : {"01", "02"})
                EXPECT_TRUE(tree.lowerFiles.contains(Lower(line) + ".r" + code)) << langList << ": " << line;
        }
    }
    // A fixed count of 53 .txt lists keeps the loop above from passing on an empty folder.
    EXPECT_EQ(listFiles, 53u);

    // A folder has one spelling wherever its files come from, and spellings vary.
    ASSERT_TRUE(tree.spellings.contains("\\resource\\apps"));
    bool anyVaried = false;
    // Each lower-case folder key must have exactly one spelling. anyVaried turns true once some
    // spelling holds an upper-case letter, so that it differs from its key.
    for (const auto& [lower, seen] : tree.spellings) {
        EXPECT_EQ(seen.size(), 1u) << lower << " has " << seen.size() << " spellings";
        anyVaried = anyVaried || *seen.begin() != lower;
    }
    EXPECT_TRUE(anyVaried) << "no folder name differs from lower case";
}

TEST_F(GeneratorTest, SameSeedGivesSameTreeAndScaleAddsCopies) {
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    GeneratorOptions options = Options(first);
    // Both runs leave the catalogue lists out: listDir is cleared before the first run and carried
    // into the second.
    options.listDir.clear();
    const GeneratorResult one = GenerateFirmware(options);

    options.outputDir = fs::path(second.path().toStdString());
    // The options match the first run, including seed 7, apart from the output folder and scale 2.
    options.scale = 2;
    const GeneratorResult two = GenerateFirmware(options);

    ASSERT_EQ(two.files, 2 * one.files);
    // The first copy lies at the root, spelt exactly as in the first run.
    const std::vector<std::string> rootCopy(two.paths.begin(),
                                            two.paths.begin() + static_cast<std::ptrdiff_t>(one.files));
    EXPECT_EQ(rootCopy, one.paths);
    // The first path after the root copy must begin with the 12 characters "\copies\002\". The
    // comparison is in lower case because folder spellings vary.
    const std::string copyFolder = Lower(two.paths[one.files].substr(0, 12));
    EXPECT_EQ(copyFolder, "\\copies\\002\\");
}

}  // namespace
}  // namespace vestrane
