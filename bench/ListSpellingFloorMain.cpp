// SPDX-License-Identifier: GPL-3.0-or-later
// vestrane-listfloor FIRMWARE LINES: the list-spelling floor as a whole
// process, for timing beside vestrane-cli from outside. LINES holds list
// lines ("\sys\bin\x.exe"), one a line, as the lists spell them. Prints the
// number of lines that name a regular file and the sum of their sizes.

#include "ListSpellingFloor.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vestrane-listfloor FIRMWARE LINES\n");
        return 2;
    }
    std::ifstream lines(argv[2]);
    if (!lines) {
        std::fprintf(stderr, "vestrane-listfloor: cannot read %s\n", argv[2]);
        return 1;
    }
    vestrane::bench::ListSpellingFloor floor(argv[1]);
    long long files = 0;
    long long bytes = 0;
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const long long size = floor.SizeOf(line);
        if (size < 0) continue;
        ++files;
        bytes += size;
    }
    std::printf("%lld files, %lld bytes\n", files, bytes);
    return 0;
}
