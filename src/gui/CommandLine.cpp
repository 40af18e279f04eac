// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/CommandLine.h"

#include <QString>

#include <cstring>

namespace vestrane {

CommandLine SplitAtDashes(int argc, const char* const* argv) {
    CommandLine line;
    line.qtArgc = argc;
    for (int i = 1; i < argc; ++i) {
        // Only the first "--" splits: {prog, -style, x, --, -reverse} gives qtArgc 3 and
        // afterDashes {"-reverse"}. Without a "--", qtArgc stays argc and nothing follows.
        if (std::strcmp(argv[i], "--") == 0) {
            line.qtArgc = i;
            break;
        }
    }
    for (int i = line.qtArgc + 1; i < argc; ++i) line.afterDashes.append(QString::fromLocal8Bit(argv[i]));
    return line;
}

}  // namespace vestrane
