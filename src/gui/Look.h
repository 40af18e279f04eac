// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPoint>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace vestrane::Look {

/// The caption of the main window and the prompt; never translated.
QString Caption();

/// The design colours of the windows' labels.
inline const QColor kNavy{0x00, 0x00, 0x80};
inline const QColor kMaroon{0x80, 0x00, 0x00};
inline const QColor kRed{0xFF, 0x00, 0x00};
inline const QColor kGreen{0x00, 0x80, 0x00};
inline const QColor kDarkBlue{0x00, 0x00, 0x8B};
inline const QColor kMoneyGreen{0x00, 0x80, 0x40};

/// Gives `widget` a text colour of the design, lightened when the palette
/// is dark so the text stays readable there.
void SetTextColour(QWidget* widget, const QColor& colour);

/// Sets `widget`'s font to the desktop's family at the design's pixel size,
/// optionally bold; a desktop font larger than usual scales it up.
void SetDesignFont(QWidget* widget, int designPixels, bool bold);

/// A horizontal separator line (a bevel of the design) named `name`.
QFrame* Separator(const QString& name, QWidget* parent);

/// A bold heading label of the design (navy unless told otherwise).
QLabel* Heading(const QString& name, QWidget* parent);

/// Moves the top-level `window` so that its frame starts at `topLeft`, or as
/// near to it as keeps the whole frame on the screen of the window it
/// belongs to (its parent's, else its own).
void MoveOntoScreen(QWidget& window, QPoint topLeft);

}  // namespace vestrane::Look
