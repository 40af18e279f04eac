// SPDX-License-Identifier: GPL-3.0-or-later
#include "FirmwareGenerator.h"

#include "engine/LanguageCodes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vestrane {

namespace fs = std::filesystem;

std::filesystem::path DefaultBenchDataDir() { return fs::path(VESTRANE_BENCH_DATA_DIR); }

std::filesystem::path DefaultListDataDir() { return fs::path(VESTRANE_LIST_DATA_DIR); }

// Copies codes from the shared language table by index, so the result is a prefix of it in table
// order. A count of 0 gives an empty vector, and the range check keeps every index inside the
// table.
std::vector<std::string> FirstLanguageCodes(int count) {
    constexpr int kTableSize = 110;
    if (count < 0 || count > kTableSize)
        throw std::invalid_argument("the number of languages must lie between 0 and 110, not " + std::to_string(count));
    const auto& table = LanguageCodes();
    std::vector<std::string> codes;
    codes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) codes.push_back(table[static_cast<std::size_t>(i)].toStdString());
    return codes;
}

namespace {

// Folds only ASCII A to Z, byte by byte and without a locale, so UTF-8 bytes of other letters pass
// unchanged. This is the folding behind every case-blind key here.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string SystemReason(int error) { return std::error_code(error, std::generic_category()).message(); }

/// The non-empty lines of a text file, CR LF or LF ended.
std::vector<std::string> ReadLines(const fs::path& file) {
    // Binary mode keeps the CR of CR LF lines so it can be stripped explicitly, giving the same
    // lines on every platform.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string() + ": " + SystemReason(errno));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lists written on Windows may open with a byte-order mark.
        if (lines.empty() && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        // Empty lines, including lines that held only a CR, are skipped, so blank lines in a list
        // make no path.
        if (!line.empty()) lines.push_back(std::move(line));
    }
    // Reaching end of file is the normal end of the loop; only bad() marks a read error.
    if (in.bad()) throw std::runtime_error("cannot read " + file.string() + ": " + SystemReason(errno));
    return lines;
}

/// Every *.txt directly inside `folder` (none when it is missing), sorted so
/// the tree does not depend on directory order.
std::vector<fs::path> TextFilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    // The error_code overloads keep a missing folder from throwing, so it yields an empty list.
    if (!fs::is_directory(folder, error)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == ".txt") files.push_back(entry.path());
    }
    // An error met while iterating ends the loop early, so it is thrown rather than returning a
    // partial list.
    if (error) throw std::runtime_error("cannot list " + folder.string() + ": " + error.message());
    std::sort(files.begin(), files.end());
    return files;
}

std::uint64_t Hash(std::uint32_t seed, std::string_view text) {
    // The FNV basis is xor-ed with the seed, so each seed gives a different spelling pattern for
    // the same folders.
    std::uint64_t h = 14695981039346656037ULL ^ seed;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    // FNV alone leaves the low bits weakly mixed for short, similar names.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

/// The firmware-relative paths of one copy, without case duplicates, in a
/// stable order.
class PathSet {
public:
    void Add(std::string path) {
        // "sys\a" and "\sys\a" become one path. The first spelling of a case-folded path is kept,
        // later case variants are dropped, and insertion order is preserved.
        if (path.empty() || path.front() != '\\') path.insert(path.begin(), '\\');
        if (seen_.insert(Lower(path)).second) paths_.push_back(std::move(path));
    }

    /// Drops files whose name is also a folder of another path: one name
    /// cannot be both on disk.
    std::size_t DropFolderClashes() {
        std::unordered_set<std::string> folders;
        for (const std::string& path : paths_) {
            const std::string lower = Lower(path);
            // Collects every proper folder prefix, lowercased and with its leading backslash:
            // "\a\b\c" gives "\a" and "\a\b". The search starts at 1 to skip the leading
            // backslash.
            for (std::size_t pos = lower.find('\\', 1); pos != std::string::npos; pos = lower.find('\\', pos + 1))
                folders.insert(lower.substr(0, pos));
        }
        const auto before = paths_.size();
        // "\a\b" is dropped when "\a\b\c" is also present; the number of dropped paths is
        // returned.
        std::erase_if(paths_, [&](const std::string& path) { return folders.contains(Lower(path)); });
        return before - paths_.size();
    }

    const std::vector<std::string>& Paths() const { return paths_; }

private:
    std::vector<std::string> paths_;
    std::unordered_set<std::string> seen_;
};

/// Creates folders on demand, each with one spelling for the whole run.
class FolderMaker {
public:
    FolderMaker(const fs::path& root, std::uint32_t seed) : root_text_(root.generic_string()), seed_(seed) {
        // A trailing slash is dropped so the root_text_ + '/' joins below never double it.
        if (!root_text_.empty() && root_text_.back() == '/') root_text_.pop_back();
    }

    /// The on-disk spelling, '/'-separated and without leading separator, of
    /// the folder `folder` ('\'-separated, no leading or trailing backslash),
    /// made if needed.
    const std::string& Ensure(std::string_view folder) {
        // Memoised by the case-folded path, so "Sys\Bin" and "sys\bin" share one spelling and one
        // directory. The returned reference points into an unordered_map, whose elements do not
        // move when it grows.
        const std::string key = Lower(folder);
        if (const auto found = spelled_.find(key); found != spelled_.end()) return found->second;
        const std::size_t cut = folder.rfind('\\');
        std::string spelled;
        if (cut != std::string_view::npos) {
            // Parents are made first by recursion, so create_directory always finds its parent:
            // "sys\bin" makes "sys", then "sys/bin", each in its chosen spelling.
            spelled = Ensure(folder.substr(0, cut));
            spelled += '/';
        }
        spelled += Spell(folder.substr(cut == std::string_view::npos ? 0 : cut + 1), key);
        const fs::path native(root_text_ + '/' + spelled);
        std::error_code error;
        // Returns false without error when the folder already exists, so only new folders are
        // counted and only real failures throw.
        if (fs::create_directory(native, error))
            ++created_;
        else if (error)
            throw std::runtime_error("cannot create " + native.string() + ": " + error.message());
        return spelled_.emplace(key, std::move(spelled)).first->second;
    }

    const std::string& RootText() const { return root_text_; }
    std::size_t Created() const { return created_; }

private:
    // Unpackers leave names as the image stores them: mostly as built, some
    // in capitals, some capitalised.
    std::string Spell(std::string_view name, const std::string& key) const {
        std::string out(name);
        // Hash values 0 and 1 keep the name as given, 2 lowercases it and capitalises the first
        // byte, and 3 capitalises every byte. The key is the whole folder path, so one name under
        // two parents may be spelt two ways.
        switch (Hash(seed_, key) % 4) {
            case 2:
                out = Lower(name);
                if (!out.empty()) out.front() = Upper(out.front());
                break;
            case 3:
                for (char& c : out) c = Upper(c);
                break;
            default: break;
        }
        return out;
    }

    std::string root_text_;
    std::uint32_t seed_;
    std::unordered_map<std::string, std::string> spelled_;
    std::size_t created_ = 0;
};

std::string CopyPrefix(int copy) {
    // Copy 0 sits at the root; copy k goes under "\copies\" plus k + 1 in at least three digits,
    // so copy 1 gives "\copies\002".
    if (copy == 0) return {};
    char number[16];
    std::snprintf(number, sizeof number, "%03d", copy + 1);
    return std::string("\\copies\\") + number;
}

}  // namespace

GeneratorResult GenerateFirmware(const GeneratorOptions& options) {
    if (options.outputDir.empty()) throw std::invalid_argument("no output folder given");
    if (options.languages < 1 || options.languages > 110)
        throw std::invalid_argument("the number of languages must lie between 1 and 110, not " +
                                    std::to_string(options.languages));
    if (options.scale < 1)
        throw std::invalid_argument("the scale must be at least 1, not " + std::to_string(options.scale));

    GeneratorResult result;
    result.languages = FirstLanguageCodes(options.languages);

    // ROM files are added before the lists, so when a list line differs from a ROM path only in
    // case, the ROM's spelling is the one kept.
    PathSet base;
    for (std::string& path : ReadLines(options.dataDir / "rom-files.txt")) base.Add(std::move(path));
    for (const std::string& stem : ReadLines(options.dataDir / "rom-lang-bases.txt")) {
        for (const std::string& code : result.languages) base.Add(stem + ".r" + code);
    }
    for (const std::string& code : result.languages) base.Add("\\resource\\avkon.r" + code);

    if (!options.listDir.empty()) {
        if (!fs::is_directory(options.listDir)) throw std::runtime_error("no list folder " + options.listDir.string());
        // Counts list paths case-blind, before clashes are dropped and whether or not the ROM has
        // them too.
        std::unordered_set<std::string> named;
        for (const fs::path& list : TextFilesIn(options.listDir)) {
            for (std::string& line : ReadLines(list)) {
                named.insert(Lower(line));
                base.Add(std::move(line));
            }
        }
        for (const fs::path& list : TextFilesIn(options.listDir / "lang")) {
            for (const std::string& stem : ReadLines(list)) {
                for (const std::string& code : result.languages) {
                    named.insert(Lower(stem + ".r" + code));
                    base.Add(stem + ".r" + code);
                }
            }
        }
        result.listPaths = named.size();
    }
    // Clashes are dropped once, before writing, so one path set serves every copy.
    result.clashes = base.DropFolderClashes();

    std::error_code error;
    fs::create_directories(options.outputDir, error);
    if (error) throw std::runtime_error("cannot create " + options.outputDir.string() + ": " + error.message());

    FolderMaker folders(options.outputDir, options.seed);
    std::string content;
    std::string native;
    // Each copy writes the same set under its own prefix. FolderMaker keys on the prefixed path,
    // so each copy's folders get their own spellings.
    for (int copy = 0; copy < options.scale; ++copy) {
        const std::string prefix = CopyPrefix(copy);
        for (const std::string& path : base.Paths()) {
            const std::string full = prefix + path;
            // Every full path starts with a backslash, so cut is 0 only for a file at the root.
            // For "\sys\bin\a.exe", cut is 8, the folder made is "sys\bin" and "a.exe" is appended
            // in the data's case.
            const std::size_t cut = full.rfind('\\');
            native = folders.RootText();
            native += '/';
            if (cut > 0) {
                native += folders.Ensure(std::string_view(full).substr(1, cut - 1));
                native += '/';
            }
            native.append(full, cut + 1);

            // Content depends on the path alone, so two runs give equal trees.
            content.clear();
            // The path and a newline repeat until fileSize is reached, then are cut to it. With
            // fileSize 64 and "\sys\a" (7 bytes with its newline), ten repeats give 70 bytes,
            // which are trimmed to 64. A fileSize of 0 writes an empty file.
            while (content.size() < options.fileSize) {
                content += full;
                content += '\n';
            }
            content.resize(options.fileSize);

            std::FILE* file = std::fopen(native.c_str(), "wb");
            if (file == nullptr) throw std::runtime_error("cannot create " + native + ": " + SystemReason(errno));
            const std::size_t written = std::fwrite(content.data(), 1, content.size(), file);
            // The file is closed even after a short write, and either failure throws only after
            // the close.
            const int closed = std::fclose(file);
            if (written != content.size() || closed != 0)
                throw std::runtime_error("cannot write " + native + ": " + SystemReason(errno));

            ++result.files;
            result.bytes += content.size();
            if (options.collectPaths) {
                // Removing the root text leaves a path led by '/', which becomes a backslash-led
                // firmware path such as "\Sys\bin\a.exe".
                std::string relative = native.substr(folders.RootText().size());
                for (char& c : relative) {
                    if (c == '/') c = '\\';
                }
                result.paths.push_back(std::move(relative));
            }
        }
    }
    // Only folders that this run created are counted, not ones already on disk.
    result.folders = folders.Created();
    return result;
}

}  // namespace vestrane
