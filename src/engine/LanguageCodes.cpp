// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/LanguageCodes.h"

#include "platform/FirmwareLookup.h"

namespace vestrane {

void FillLanguageCodes(LanguageCodeTable& table) {
    // Codes 1 to 9 get a leading zero ("05"), and 10 to 103 are written plain, filling slots 0 to
    // 102.
    for (int n = 1; n <= 9; ++n) table[static_cast<size_t>(n - 1)] = QStringLiteral("0%1").arg(n);
    for (int n = 10; n <= 103; ++n) table[static_cast<size_t>(n - 1)] = QString::number(n);
    const char16_t* fixed[] = {u"129", u"157", u"158", u"159", u"160", u"161", u"326"};
    // The seven fixed codes take slots 103 to 109, which brings the table to exactly 110 entries.
    for (size_t i = 0; i < std::size(fixed); ++i) table[103 + i] = QString::fromUtf16(fixed[i]);
}

const LanguageCodeTable& LanguageCodes() {
    // A function-local static builds the table once, on the first call; every later call returns
    // that same table.
    static const LanguageCodeTable table = [] {
        LanguageCodeTable filled;
        FillLanguageCodes(filled);
        return filled;
    }();
    return table;
}

QStringList PresentLanguages(FirmwareLookup& lookup, const QString& firmware) {
    QStringList present;
    if (firmware.isEmpty()) return present;
    for (const QString& code : LanguageCodes()) {
        // Code "05", for example, tests "\resource\avkon.r05". The codes come out in table order
        // whatever the lookup's speed.
        if (lookup.IsPresent(firmware, QStringLiteral("\\resource\\avkon.r") + code)) present.append(code);
    }
    return present;
}

}  // namespace vestrane
