// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The floor of a case-blind lookup on a case-sensitive disk: each path is
// taken as the list spells it and resolved folder by folder against
// listings read once each (lower-cased names in a hash map), then the hit is
// stat()ed. Plain C++ and POSIX, no Qt: what a careful hand-written tool
// would do, and so the honest baseline for detection and Calculate, which
// cannot stat a path spelt otherwise than on disk.

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace vestrane::bench {

class ListSpellingFloor {
public:
    explicit ListSpellingFloor(std::string firmware) : firmware_(std::move(firmware)) {}

    /// Size of the regular file a list line ("\a\b\c") names, -1 when none.
    long long SizeOf(std::string_view line) {
        std::string path = firmware_;
        std::size_t start = 0;
        while (start < line.size()) {
            std::size_t end = line.find('\\', start);
            if (end == std::string_view::npos) end = line.size();
            if (end > start) {
                const Names& names = NamesOf(path);
                key_.assign(line.substr(start, end - start));
                for (char& c : key_) c = Lower(c);
                const auto hit = names.find(key_);
                if (hit == names.end()) return -1;
                path += '/';
                path += hit->second;
            }
            start = end + 1;
        }
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
        return static_cast<long long>(info.st_size);
    }

    std::size_t FoldersRead() const { return folders_.size(); }

private:
    using Names = std::unordered_map<std::string, std::string>;

    static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

    const Names& NamesOf(const std::string& folder) {
        auto it = folders_.find(folder);
        if (it != folders_.end()) return it->second;
        Names names;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                std::string key = name;
                for (char& c : key) c = Lower(c);
                names.emplace(std::move(key), std::move(name));  // the first spelling wins
            }
            ::closedir(dir);
        }
        return folders_.emplace(folder, std::move(names)).first->second;
    }

    std::string firmware_;
    std::string key_;
    std::unordered_map<std::string, Names> folders_;
};

}  // namespace vestrane::bench
