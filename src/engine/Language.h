// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/HeldTexts.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <span>

namespace vestrane {

class FileSystem;
class IniFile;
class ProgramFolder;

/// What one read of a language file sets.
enum class LanguageTarget {
    Text,          ///< the text of control `object` of window `form`
    Hint,          ///< the pop-up hint of control `object` of window `form`
    Caption,       ///< the caption of window `form`
    Held,          ///< the held message text `held`
    ChooserTitle,  ///< the folder chooser's title line
    ListState,     ///< no read: the list state word is set here from the held words
};

/// One row of the language table: a key of a language file, its built-in
/// English default and what its value sets. Windows are numbered in their
/// start-up order (1 the main window, 2 the firmware folder prompt, 3 My
/// applications, 4 donation, 5 list creation, 6 the deletion list viewer);
/// controls are named by their object names.
struct LanguageRead {
    LanguageTarget target;
    QStringView section;
    QStringView key;
    QStringView defaultText;
    int form = 0;
    QStringView object;
    QString HeldTexts::*held = nullptr;
};

/// The language pass, in reading order: every row is read and its target set
/// before the next row is read. Two keys are read twice with different
/// defaults and targets ("Lbl"/"Will be freed", "Lbl"/"Will be removed"), and
/// "Btn"/"My App" and "Btn"/"Donate" once for a button and once for a window
/// caption. The ListState row stands where the state word is set.
std::span<const LanguageRead> LanguagePassReads();

/// The two keys read once, when the firmware path prompt is created: its
/// label and the folder chooser's title. They keep that language until the
/// next start.
std::span<const LanguageRead> PromptReads();
/// The texts of the package window and its button (section "Packages"),
/// read when they are shown, not by the pass; `object` names the text.
std::span<const LanguageRead> PackageReads();

/// The language names of the language folder ("lang" in the program folder):
/// every entry whose name ends in ".lng" without regard to case and is longer
/// than that, of any type, without its last four characters, in the order of
/// SortedListing. Empty when the folder is missing; throws Error naming the
/// folder and the reason when it cannot be listed.
QStringList FindLanguageNames(FileSystem& fs, const ProgramFolder& program);

/// The file of a language name: lang/<name>.lng in the program folder. An
/// empty name (no language chosen) gives lang/.lng, which does not exist, so
/// every read takes its default.
QString LanguageFilePath(const ProgramFolder& program, const QString& name);

/// Walks the language pass over `file`: held texts go into `held`; every
/// other row is handed to `apply` with the value read (the ListState row with
/// an empty value, after the held state words are set).
void WalkLanguagePass(const IniFile& file, HeldTexts& held,
                      const std::function<void(const LanguageRead&, const QString&)>& apply);

/// The held texts of `file`, read as the language pass reads them.
HeldTexts ReadHeldTexts(const IniFile& file);

/// The state word of the list state indicator for a deletion list of `count`
/// items: "ready" when it holds any, otherwise "empty".
const QString& ListStateWord(const HeldTexts& held, qsizetype count);

/// The prompt's label and the folder chooser's title from `file`.
struct PromptTexts {
    QString label;
    QString chooserTitle;
};
PromptTexts ReadPromptTexts(const IniFile& file);

}  // namespace vestrane
