// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Catalogue.h"
#include "engine/HeldTexts.h"

#include <QString>

#include <array>

namespace vestrane {

/// A question Add asks before it collects, for an application others depend
/// on: when `application` (a list base name) is ticked, `text` is put with
/// OK and Cancel, and Cancel unticks it, so the application is neither added nor asked about
/// again. The command line's delete answers every one yes.
struct AddQuestion {
    QStringView application;
    QString HeldTexts::*text;
};

/// The questions in the order they are asked.
inline constexpr std::array<AddQuestion, 3> kAddQuestions{{
    {kSettingsWizardBase, &HeldTexts::deleteSettingsWizard},
    {kBrowserBase, &HeldTexts::deleteBrowser},
    {kApplicationUpdateBase, &HeldTexts::deleteApplicationUpdate},
}};

}  // namespace vestrane
