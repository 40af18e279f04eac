// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <system_error>

namespace vestrane {

/// The mount points a mount table in the form of /proc/self/mountinfo
/// names: the fifth field of each line, with the escapes the kernel writes
/// for a blank, a tab, a line break and a backslash (\040, \011, \012,
/// \134) decoded. A bind mount has a line of its own there, though it
/// shares its device with the folder it was made from. Lines too short to
/// hold the field are skipped.
QStringList ParseMountPoints(QByteArrayView mountInfo);

/// Where the mount table of this process is read from.
inline constexpr char kMountInfoPath[] = "/proc/self/mountinfo";

/// The mount points this process sees, read from `path`. Empty with
/// `error` clear where there is no such file (a system without /proc);
/// empty with `error` set when it could not be read.
QStringList ReadMountPoints(std::error_code& error, const QString& path = QString::fromLatin1(kMountInfoPath));

}  // namespace vestrane
