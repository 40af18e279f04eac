// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vestrane {

/// The joining rule: a list line is joined to a folder by plain
/// concatenation. Lines begin with a backslash and folders carry no trailing
/// separator, so nothing is inserted or removed; an empty line names the
/// folder itself.
inline QString JoinListLine(const QString& folder, const QString& line) { return folder + line; }

/// The program's path text as the file system here reads it: backslashes
/// become the native separator.
QString ToNativePath(const QString& text);

/// Everything before the last backslash of a list line; a line directly in
/// the root ("\name") gives "\".
QString DirectoryPart(const QString& line);

/// `text` on one visible line: each control character (a line break in a
/// file name, say) is written as an escape, `\n`, `\r`, `\t` or `\xHH`.
QString VisibleControls(const QString& text);

}  // namespace vestrane
