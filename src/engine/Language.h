// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/HeldTexts.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

namespace vestrane {

class FileSystem;
class IniFile;
class ProgramFolder;

/// Where a language file keeps one held text: its section and key. The
/// English default is the member's own in HeldTexts.
struct HeldRead {
    QStringView section;
    QStringView key;
    QString HeldTexts::*held;
};

/// Every held text's place in a language file.
std::span<const HeldRead> HeldReads();

/// The language names of the language folder ("lang" in the program folder):
/// every entry whose name ends in ".lng" without regard to case and is longer
/// than that, of any type, without its last four characters, in the order of
/// SortedListing. Empty when the folder is missing; throws Error naming the
/// folder and the reason when it cannot be listed.
QStringList FindLanguageNames(FileSystem& fs, const ProgramFolder& program);

/// The file of a language name: lang/<name>.lng in the program folder, found
/// whatever its letter case; a name holding a backslash is taken as one
/// file name as it stands (on this system a backslash is no separator). An
/// empty name (no language chosen) gives lang/.lng, which does not exist, so
/// every read takes its default; a name that could lead elsewhere (holding
/// "/" or NUL) gives an empty path, which names no file either.
QString LanguageFilePath(const ProgramFolder& program, const QString& name);

/// The held texts of `file`; a missing file or key gives the English default.
HeldTexts ReadHeldTexts(const IniFile& file);

/// The state word of the list state indicator for a deletion list of `count`
/// items: "ready" when it holds any, otherwise "empty".
const QString& ListStateWord(const HeldTexts& held, qsizetype count);

}  // namespace vestrane
