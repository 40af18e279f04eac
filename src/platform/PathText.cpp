// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathText.h"

#include <QDir>

namespace vestrane {

QString ToNativePath(const QString& text) {
    QString native = text;
    native.replace(u'\\', u'/');
    return QDir::toNativeSeparators(native);
}

QString DirectoryPart(const QString& line) {
    const qsizetype slash = line.lastIndexOf(u'\\');
    if (slash <= 0) return QStringLiteral("\\");
    return line.left(slash);
}

}  // namespace vestrane
