// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>

namespace vestrane {

/// The language a language file's name stands for: its English name
/// ("Russian"), its own name ("Русский", "suomi") or a locale code ("ru",
/// "pt_BR"), in any case. QLocale::C when it names none.
QLocale::Language LanguageOfName(const QString& languageName);

/// Makes Qt's own texts (standard buttons, the folder chooser's labels) follow
/// the chosen language file: installs Qt's translations for the language its
/// name stands for and drops the ones installed before. English, and any
/// language Qt has no translations for, leave Qt's built-in English. Returns
/// whether translations are installed now.
bool LoadQtTranslations(const QString& languageName);

}  // namespace vestrane
