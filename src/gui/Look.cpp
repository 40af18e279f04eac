// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Look.h"

#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QScreen>

#include <algorithm>

namespace vestrane::Look {

QString Caption() { return QStringLiteral("Vestrane 3.0 beta 1"); }

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    QColor shown = colour;
    if (palette.color(QPalette::Window).lightness() < 128) {
        // Dark theme: keep the hue, raise the lightness well above the background.
        float hue = 0, saturation = 0, lightness = 0, alpha = 0;
        colour.getHslF(&hue, &saturation, &lightness, &alpha);
        shown = QColor::fromHslF(hue, saturation, 0.72f, alpha);
    }
    palette.setColor(QPalette::WindowText, shown);
    palette.setColor(QPalette::ButtonText, shown);
    palette.setColor(QPalette::Text, shown);
    widget->setPalette(palette);
}

void SetDesignFont(QWidget* widget, int designPixels, bool bold) {
    // The design sizes hold at the usual desktop font (about 12 pixels); a
    // larger desktop font scales every size alike.
    const QFont desktop = QApplication::font();
    const double scale = std::max(1.0, QFontInfo(desktop).pixelSize() / 12.0);
    QFont font = desktop;
    font.setPixelSize(static_cast<int>(designPixels * scale + 0.5));
    font.setBold(bold);
    widget->setFont(font);
}

QFrame* Separator(const QString& name, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* Heading(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    SetDesignFont(label, 11, true);
    SetTextColour(label, kNavy);
    return label;
}

void MoveOntoScreen(QWidget& window, QPoint topLeft) {
    const QWidget* owner = window.parentWidget() != nullptr ? window.parentWidget()->window() : &window;
    const QScreen* screen = owner->screen();
    if (screen == nullptr) {
        window.move(topLeft);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize frame = window.frameGeometry().size();
    // The left and top edges win when the window is larger than the screen.
    const int x =
        std::max(available.left(), std::min(topLeft.x(), available.left() + available.width() - frame.width()));
    const int y =
        std::max(available.top(), std::min(topLeft.y(), available.top() + available.height() - frame.height()));
    window.move(x, y);
}

}  // namespace vestrane::Look
