// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

namespace vestrane {

/// Decodes bytes in the Windows-1251 (Cyrillic) code page. Every byte maps
/// to one character; the one unassigned byte, 0x98, maps to U+0098.
QString DecodeWindows1251(QByteArrayView bytes);

}  // namespace vestrane
