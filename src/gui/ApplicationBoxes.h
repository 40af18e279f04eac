// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>

#include <span>

namespace vestrane {

/// How the main window shows one catalogue application: the number of its
/// check box, its design caption, the language-file key of its caption, its
/// place in the four columns and its hint. The engine knows the application
/// by its list base name alone.
struct ApplicationBox {
    int number;                 ///< check box number
    QStringView base;           ///< list base name
    QStringView designCaption;  ///< caption before a language is applied
    QStringView
        englishCaption;  ///< language-file key and English default; empty: the design caption stays in every language
    int column;          ///< 0..3: which panel
    int row;             ///< 0..12: place from the top of its panel
    QStringView hint;    ///< pop-up hint, never translated; mostly empty
};

/// The 52 application boxes in catalogue order.
std::span<const ApplicationBox, 52> ApplicationBoxes();

/// The box numbered `number`; nullptr for the option boxes 10 and 29, the
/// missing 48 and anything out of range.
const ApplicationBox* FindApplicationBox(int number);
/// The box of a list base name, without regard to case; nullptr when none.
const ApplicationBox* FindApplicationBox(QStringView base);

}  // namespace vestrane
