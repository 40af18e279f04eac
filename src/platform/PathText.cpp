// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathText.h"

#include <QDir>

namespace vestrane {

QString ToNativePath(const QString& text) {
    QString native = text;
    // Backslashes become slashes first, so that QDir::toNativeSeparators can turn them into the
    // native separator.
    native.replace(u'\\', u'/');
    return QDir::toNativeSeparators(native);
}

QString DirectoryPart(const QString& line) {
    const qsizetype slash = line.lastIndexOf(u'\\');
    // No backslash (-1) or one only at the start (0) both give the root, so "\name" and "name"
    // each give "\".
    if (slash <= 0) return QStringLiteral("\\");
    return line.left(slash);
}

QString VisibleControls(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\r')
            shown += QStringLiteral("\\r");
        else if (c == u'\t')
            shown += QStringLiteral("\\t");
        else if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            shown += c;
    }
    return shown;
}

}  // namespace vestrane
