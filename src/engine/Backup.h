// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Assembly.h"
#include "engine/HeldTexts.h"
#include "engine/Work.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vestrane {

class FileSystem;
class FirmwareLookup;
class ProgramFolder;

/// What became of one application's archive.
struct ArchiveOutcome {
    enum class Status {
        Written,          ///< Backup: the archive holds the application's files
        NothingToBackUp,  ///< Backup: none of the application's files is in the firmware; no archive made
        Restored,         ///< Return: the archive's files are back in the firmware
        Missing,          ///< Return: there is no such archive in "back"
        ArchiverFailed,   ///< the archiver could not be started or reported an error
        Failed,           ///< a step of the program's own failed: staging, copying, reading the archive back
        Stopped,          ///< stopped on request while the archiver ran; the archive and firmware are as they were
    };

    QString name;     ///< archive name: list base name or user list name
    QString archive;  ///< the archive's path
    Status status = Status::Written;
    QString detail;  ///< what the archiver said, for a failure

    bool Succeeded() const {
        return status != Status::Missing && status != Status::ArchiverFailed && status != Status::Failed &&
               status != Status::Stopped;
    }
};

struct ArchiveRunResult {
    std::vector<ArchiveOutcome> archives;  ///< in the order worked on, up to where the run ended
    WorkEnd end;                           ///< a list that could not be read, or a stop; the archives before it stay
    QStringList notes;  ///< what was cleaned up first (see RemovePutBackLeftovers), one line each, to be shown

    bool Succeeded() const;
};

/// Where the archives, staging folders and the archiver are.
struct ArchiveSetup {
    const ProgramFolder& program;  ///< "back" and "temp" live here; the archiver works here
    QString archiver;              ///< the archiver's path (see ArchiverPath)
    /// Read each new archive back and check every staged file in it; off
    /// only to measure what the check costs.
    bool checkArchives = true;
    /// Our own vestrane-rar, which reads every archive back whatever wrote
    /// it; empty: the one beside this executable. When `archiver` is this
    /// very file, its own listing of what it wrote or extracted serves as
    /// the read-back, and files are staged under second names.
    QString reader = {};

    QString Reader() const;
    bool ArchiverIsReader() const;
};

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

/// The message for an outcome that did not succeed, on one line: "Calc.rsis -
/// Package for the recovery can not be found!", "The archiver failed: ..."
/// or, for a failure of the program's own, "Calc.rsis: could not copy ...".
QString ArchiveMessage(const HeldTexts& texts, const ArchiveOutcome& outcome);

/// "<what> <count> file(s): <first>; <second>; <third> and N more", on one
/// line whatever the names hold, for failures that may run to thousands.
QString CountedFailures(const QString& what, const QStringList& failures, int shown = 3);

}  // namespace vestrane
