// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vestrane {

/// Decodes the bytes of a list file: a byte-order mark selects UTF-16 LE,
/// UTF-16 BE or UTF-8 (the mark is dropped); without one the bytes are UTF-8
/// when they are valid UTF-8, otherwise Windows-1251. A NUL ends the text.
QString DecodeListText(const QByteArray& bytes);

/// Splits text into lines: CR LF, a lone CR or a lone LF ends a line; a final
/// terminator adds no empty line; lines are kept verbatim (no trimming).
QStringList SplitListLines(const QString& text);

/// Reads a whole list file. Throws Error naming the file when it cannot be
/// opened or read (a missing file included), is no regular file (a named
/// pipe, a device) or holds more than kListFileLimit bytes. There is no
/// limit on the number of lines.
QStringList LoadListFile(const QString& path);

/// Writes lines as UTF-8 without a mark, CR LF after every line, through a
/// temporary file that replaces `path` only when complete (a link at `path` is
/// replaced, never written through). Throws Error naming
/// the file when it cannot be written, or when a line holds CR, LF or NUL
/// (it would not read back as that line); the old file is then left whole.
void SaveListFile(const QString& path, const QStringList& lines);

}  // namespace vestrane
