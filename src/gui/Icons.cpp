// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vestrane {
namespace {

// Pixmap side in pixels; every coordinate below lies in this 64 by 64 square.
constexpr int kSide = 64;

// A page with rounded corners and four grey text lines at y 18, 26, 34 and 42.
void DrawSheet(QPainter& p, const QColor& edge) {
    p.setPen(QPen(edge, 3));
    p.setBrush(QColor(0xFA, 0xFA, 0xF5));
    p.drawRoundedRect(QRectF(12, 6, 36, 50), 4, 4);
    p.setPen(QPen(QColor(0x90, 0x98, 0xA8), 3, Qt::SolidLine, Qt::RoundCap));
    for (int y = 18; y <= 42; y += 8) p.drawLine(19, y, 41, y);
}

// A 28-pixel circle in the lower-right corner. The horizontal stroke alone reads as a minus;
// `plus` adds the vertical one through the centre at 48, 48.
void DrawBadge(QPainter& p, const QColor& fill, bool plus) {
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(fill);
    p.drawEllipse(QRectF(34, 34, 28, 28));
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(41, 48, 55, 48);
    if (plus) p.drawLine(48, 41, 48, 55);
}

// There is no default branch: a value outside the enum draws nothing and leaves the pixmap
// transparent.
void Draw(QPainter& p, Picture picture) {
    const QColor green(0x2E, 0x9E, 0x3E), red(0xD0, 0x36, 0x2F), blue(0x2F, 0x6F, 0xC8), grey(0x5A, 0x62, 0x70);
    switch (picture) {
        case Picture::Add:
            DrawSheet(p, grey);
            DrawBadge(p, green, true);
            break;
        // A red bin: body, lid and handle, with lighter stripes.
        case Picture::Delete: {
            p.setPen(QPen(red.darker(130), 3));
            p.setBrush(red);
            p.drawRoundedRect(QRectF(16, 20, 32, 38), 3, 3);
            p.drawRoundedRect(QRectF(10, 11, 44, 7), 2, 2);
            p.drawRect(QRectF(25, 5, 14, 6));
            p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
            // Three stripes, at x 24, 32 and 40.
            for (int x = 24; x <= 40; x += 8) p.drawLine(x, 27, x, 51);
            break;
        }
        // An eraser tilted at 45 degrees, its pink tip drawn over one end of the body, above a
        // short line.
        case Picture::Clear: {
            p.setPen(QPen(grey, 3));
            p.setBrush(QColor(0xE8, 0xB0, 0x4A));
            QPainterPath brush;
            brush.moveTo(14, 40);
            brush.lineTo(40, 14);
            brush.lineTo(54, 28);
            brush.lineTo(28, 54);
            brush.closeSubpath();
            p.drawPath(brush);
            p.setBrush(QColor(0xF2, 0x8C, 0xB0));
            QPainterPath tip;
            tip.moveTo(14, 40);
            tip.lineTo(24, 30);
            tip.lineTo(38, 44);
            tip.lineTo(28, 54);
            tip.closeSubpath();
            p.drawPath(tip);
            p.setPen(QPen(grey, 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(8, 58, 30, 58);
            break;
        }
        case Picture::MyApplications:
            p.setPen(QPen(blue.darker(130), 2));
            // Four 22-pixel tiles with 4-pixel gaps. The diagonal tiles, where row equals col, are
            // blue; the others are green.
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < 2; ++col) {
                    p.setBrush(row == col ? blue : green);
                    p.drawRoundedRect(QRectF(8 + col * 26, 8 + row * 26, 22, 22), 5, 5);
                }
            break;
        // Same as Add except for the badge colour.
        case Picture::CreateList:
            DrawSheet(p, grey);
            DrawBadge(p, blue, true);
            break;
        // A magnifier over the sheet: a ring with a handle toward the corner.
        case Picture::ShowList:
            DrawSheet(p, grey);
            p.setPen(QPen(blue, 5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(34, 34, 20, 20));
            p.setPen(QPen(blue, 6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(52, 52, 60, 60);
            break;
        case Picture::Donate: {
            p.setPen(QPen(red.darker(130), 2));
            p.setBrush(red);
            // The heart is two mirrored pairs of cubic curves meeting at x 32, from the point at
            // the bottom up to the dip at the top.
            QPainterPath heart;
            heart.moveTo(32, 56);
            heart.cubicTo(4, 36, 6, 10, 22, 10);
            heart.cubicTo(28, 10, 31, 14, 32, 18);
            heart.cubicTo(33, 14, 36, 10, 42, 10);
            heart.cubicTo(58, 10, 60, 36, 32, 56);
            p.drawPath(heart);
            break;
        }
    }
}

}  // namespace

QIcon PictureIcon(Picture picture) {
    QPixmap pixmap(kSide, kSide);
    // A transparent fill so that whatever lies outside the shapes shows the button beneath.
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        Draw(painter, picture);
    }
    return QIcon(pixmap);
}

}  // namespace vestrane
