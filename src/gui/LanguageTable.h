// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Language.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <span>

namespace vestrane {

class IniFile;

/// What one read of a language file sets in the windows.
enum class LanguageTarget {
    Text,          ///< the text of control `object` of window `form`
    Hint,          ///< the pop-up hint of control `object` of window `form`
    Caption,       ///< the caption of window `form`
    ChooserTitle,  ///< the folder chooser's title line
    ListState,     ///< no read: the list state word is set here from the held words
};

/// One row of the windows' language table: a key of a language file, its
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
};

/// The language pass over the windows, in reading order. "Btn"/"My App" and
/// "Btn"/"Donate" are read once for a button and once for a window caption.
std::span<const LanguageRead> LanguagePassReads();

/// The two keys read once, when the firmware path prompt is created: its
/// label and the folder chooser's title. They keep that language until the
/// next start.
std::span<const LanguageRead> PromptReads();
/// The texts of the package window and its button (section "Packages"),
/// read when they are shown, not by the pass; `object` names the text.
std::span<const LanguageRead> PackageReads();

/// Walks the language pass over `file`: the held texts go into `held` first,
/// then every row is handed to `apply` with the value read (the ListState
/// row with an empty value).
void WalkLanguagePass(const IniFile& file, HeldTexts& held,
                      const std::function<void(const LanguageRead&, const QString&)>& apply);

/// The prompt's label and the folder chooser's title from `file`.
struct PromptTexts {
    QString label;
    QString chooserTitle;
};
PromptTexts ReadPromptTexts(const IniFile& file);

}  // namespace vestrane
