// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace vestrane {

/// The window's command line split at the first "--": Qt takes its own
/// options (-reverse, -style, ...) only from what comes before it, and what
/// comes after is the program's as written, so a firmware folder may bear
/// the name of a Qt option.
struct CommandLine {
    int qtArgc = 0;           ///< how many of argv Qt may look at (the program name and what precedes "--")
    QStringList afterDashes;  ///< what follows "--", decoded as Qt decodes the rest
};

CommandLine SplitAtDashes(int argc, const char* const* argv);

/// The arguments the start-up reads (the firmware folder third): what Qt
/// left of the part before "--", followed by the part after it.
inline QStringList WindowArguments(const QStringList& qtLeft, const CommandLine& line) {
    return qtLeft + line.afterDashes;
}

}  // namespace vestrane
