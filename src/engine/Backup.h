// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/ArchiveNames.h"
#include "engine/ArchiveRun.h"
#include "engine/Assembly.h"
#include "engine/Work.h"
// Return, the way back, comes with Backup for those who offer both.
#include "engine/Return.h"

#include <QString>
#include <QStringList>

namespace vestrane {

class FileSystem;
class FirmwareLookup;

/// The backup step: stages the staged lines' files out of the firmware into
/// <run folder>/<name>, a folder of this run alone under "temp" (see
/// RunFolder), each under its real name as found on disk, and has the
/// archiver add them to back/<name>.rsis (which then deletes the staged
/// names); the run folder goes afterwards. Lines that leave the firmware are
/// skipped; missing files are not copied. Throws Error for a name that is no
/// file name and for a firmware folder RequireUsableFirmware refuses.
///
/// A cancel of `work` while the archiver runs stops it (it removes its
/// unfinished archive): the outcome is Stopped and the archive as it was.
/// Callers that may run beside another command hold a ProgramFolderLock.
/// The staged files' sizes and CRC-32s are taken here, from the firmware
/// files the staged names share, while the archiver works.
ArchiveOutcome BackUpApplication(const ArchiveSetup& setup, FirmwareLookup& lookup, const QString& firmware,
                                 const QString& name, const QStringList& stagedLines, const Work& work = {});

/// Backup: assembles the staging lists of the ticked applications and user
/// lists and runs the backup step for each, reporting each application by
/// name, done of all. Two archivers run at once, one per core, while the
/// next application is staged; outcomes come in the order of the lists. A list file that cannot be read ends the run
/// with `end.error`; a cancel is heard between applications and stops a running archiver. Either way the archives made
/// before stay, and are returned.
ArchiveRunResult Backup(const ArchiveSetup& setup, FileSystem& fs, const QString& firmware, const Selection& selection,
                        const Work& work = {});

}  // namespace vestrane
