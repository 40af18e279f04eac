// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as an archive, extracted into a folder inside a scratch folder:
// no crash, and nothing lands outside the extraction folder: afterwards the
// scratch folder holds only the archive, the extraction folder and an empty
// sibling folder, and no link under the extraction folder leads out of it.
#include "archiver/Archiver.h"

#include <sys/stat.h>
#include <unistd.h>

#include "Scratch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch() {
    static const fs::path folder = [] {
        std::string name = vestrane::fuzz::ScratchRoot() + "/vestrane-fuzz-extract.XXXXXX";
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        return fs::path(name.c_str());
    }();
    return folder;
}

[[noreturn]] void Fail(const char* what, const fs::path& path) {
    std::fprintf(stderr, "extract fuzzer: %s: %s\n", what, path.c_str());
    std::abort();
}

bool Inside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_normal().lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& scratch = Scratch();
    const fs::path archive = scratch / "in.rsis";
    const fs::path destination = scratch / "dest";
    const fs::path sibling = scratch / "sibling";
    std::error_code error;
    fs::remove_all(destination, error);
    fs::create_directories(sibling, error);
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) Fail("cannot write", archive);
    }

    vestrane::archiver::ExtractArchive(archive, destination);

    for (const fs::directory_entry& entry : fs::directory_iterator(scratch)) {
        const fs::path name = entry.path().filename();
        if (name != "in.rsis" && name != "dest" && name != "sibling") Fail("written outside", entry.path());
    }
    if (!fs::is_empty(sibling)) Fail("written beside the extraction folder", sibling);
    if (fs::exists(destination)) {
        if (fs::is_symlink(destination) || !fs::is_directory(destination)) Fail("replaced", destination);
        for (auto it = fs::recursive_directory_iterator(destination); it != fs::recursive_directory_iterator(); ++it) {
            if (!it->is_symlink()) continue;
            const fs::path target = fs::read_symlink(it->path());
            if (target.is_absolute() || !Inside(it->path().parent_path() / target, destination))
                Fail("link leading out", it->path());
        }
    }
    return 0;
}
