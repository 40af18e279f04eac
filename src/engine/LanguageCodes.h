// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace vestrane {

class FirmwareLookup;

/// The 110 language codes a firmware may carry, in the order every probe
/// tests them: "01".."09", "10".."103", then "129", "157".."161", "326".
using LanguageCodeTable = std::array<QString, 110>;

/// Writes all 110 codes into `table`; every call writes the same values.
void FillLanguageCodes(LanguageCodeTable& table);

/// The filled table.
const LanguageCodeTable& LanguageCodes();

/// The codes, in table order, for which firmware + "\resource\avkon.r" + code
/// is present. Empty for an empty firmware folder.
QStringList PresentLanguages(FirmwareLookup& lookup, const QString& firmware);

}  // namespace vestrane
