// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vestrane {

class Windows;

/// Appends one item to the main window's language box for every language
/// file of the language folder, in the order the folder lists them. No change
/// event fires: nothing is applied yet.
void LoadLanguageNames(Windows& windows);

/// The language file of the item chosen in the language box; with no item
/// chosen, a name that does not exist, so every text takes its default.
QString ChosenLanguageFile(const Windows& windows);

/// The prompt's creation: lists the language files, takes the stored
/// firmware path into the prompt and the stored language position into the
/// language box (a position that names no item chooses none), then reads the
/// prompt's label and the folder chooser's title from the chosen file. Those
/// two keep this language until the next start.
void PreparePrompt(Windows& windows);

/// A language change: the held message texts from the chosen file, then the
/// file made current, so that every window retranslates at once. Never
/// fails: a missing file or key gives the English default.
void ApplyLanguage(Windows& windows);

}  // namespace vestrane
