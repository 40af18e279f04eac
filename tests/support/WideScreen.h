// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace vestrane::test {

/// Gives the offscreen platform one screen of a common size (1920 by 1080):
/// its default, 800 pixels wide, is narrower than the windows' design, and
/// stored sizes are fitted to the screen at start. Call before the
/// application is made; `folder` keeps the screen's description while the
/// platform reads it. False when it cannot be written.
inline bool UseWideOffscreenScreen(const QTemporaryDir& folder) {
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1080,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return false;
    file.close();
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QStringLiteral("offscreen"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    return true;
}

}  // namespace vestrane::test
