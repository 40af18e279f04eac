// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/ArchiveRun.h"
#include "engine/Assembly.h"
#include "engine/Work.h"

#include <QString>
#include <QStringList>

namespace vestrane {

class FileSystem;
class FirmwareLookup;
class ProgramFolder;

/// RestoreArchive: extracts back/<name>.rsis and puts every file back into
/// the firmware where it was, matching folders without regard to case.
/// Nothing lands outside the firmware folder.
/// A cancel of `work` during the extraction stops the archiver; nothing is
/// put back then (Stopped). Once files move into the firmware, the archive
/// is put back whole.
ArchiveOutcome RestoreArchive(const ArchiveSetup& setup, FirmwareLookup& lookup, const QString& firmware,
                              const QString& name, const Work& work = {});

/// Return: restores the ticked rows in restore order (the combined row when
/// either of its boxes is ticked), then the ticked user lists, reporting
/// each by name. Two archives are read and extracted at once, each into a
/// run folder of its own; their files move into the firmware one archive
/// after the other, in restore order. A cancel is heard between archives and stops a running
/// archiver; what was restored before stays.
ArchiveRunResult Return(const ArchiveSetup& setup, FileSystem& fs, const QString& firmware, const Selection& selection,
                        const Work& work = {});

/// Removes from the firmware the temporary files (".vst-" and six letters
/// or digits) of moves that a killed Return left unfinished, in the folders
/// its note names, and the note; one line for each file removed or that
/// could not be, on one line each whatever the note holds. Only a note of
/// `firmware` is acted on, and only on folders that lie inside it, reached
/// without following links; the rest are named and left alone, and a note
/// of another firmware folder is removed unread. Backup and Return call it
/// first; callers hold a ProgramFolderLock, so no move of a running Return
/// is taken for one.
QStringList RemovePutBackLeftovers(const ProgramFolder& program, FileSystem& fs, const QString& firmware);

}  // namespace vestrane
