// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vestrane {

class IniFile;
class Windows;
struct Settings;

/// Appends one item to the main window's language box for every language
/// file of the language folder, in the order the folder lists them. No change
/// event fires: nothing is applied yet.
void LoadLanguageNames(Windows& windows);

/// The language file of the item chosen in the language box; with no item
/// chosen, a name that does not exist, so every text takes its default.
QString ChosenLanguageFile(const Windows& windows);

/// The prompt's creation: lists the language files, takes the stored
/// firmware path into the prompt and the stored language position into the
/// language box (a position that names no item chooses none).
void PreparePrompt(Windows& windows, const Settings& stored);

/// The prompt's label and the folder chooser's title from the chosen
/// language's file, read by the start-up: they keep this language until the
/// next start.
void SetPromptTexts(Windows& windows, const IniFile& language);

/// The chosen language's file, read once; a file that is there but was not
/// read is reported in an error box and every text takes its default.
IniFile ReadChosenLanguage(Windows& windows);

/// A language change: the held message texts from `language` (the chosen
/// language's file, read once), then the file made current, so that every
/// window retranslates at once. Never fails: a missing file or key gives
/// the English default.
void ApplyLanguage(Windows& windows, IniFile language);

}  // namespace vestrane
