// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vestrane::fuzz {

// Where a target writes its files: $VESTRANE_FUZZ_SCRATCH, else memory-backed
// /dev/shm (saving a file syncs it to disk, which on a real disk would slow
// every run a hundredfold), else /tmp.
inline std::string ScratchRoot() {
    if (const char* chosen = std::getenv("VESTRANE_FUZZ_SCRATCH"); chosen != nullptr && *chosen != '\0') return chosen;
    if (::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return "/tmp";
}

}  // namespace vestrane::fuzz
