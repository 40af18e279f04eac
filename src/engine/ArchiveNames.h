// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Where the archives and the archiver are, and how the archiver is told
// what to do: all that Backup, Return and the read-back share about names.
namespace vestrane {

class ProgramFolder;

/// The archiver to run: the "Archiver" key of section "KVL-config" of the
/// program folder's config.ini when it is set; otherwise, on Windows, the
/// usual RAR archiver path, and elsewhere vestrane-rar in `executableFolder`.
QString ArchiverPath(const ProgramFolder& program, const QString& executableFolder);

/// "back/<name>.rsis" in the program folder.
QString ArchivePath(const ProgramFolder& program, const QString& name);

/// The argument lists given to the archiver; `staging` is the folder whose
/// contents are added.
QStringList AddArguments(const ProgramFolder& program, const QString& staging, const QString& name);
QStringList ExtractArguments(const ProgramFolder& program, const QString& name, const QString& destination);

}  // namespace vestrane
