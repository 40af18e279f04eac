#pragma once

#include "engine/Assembly.h"
#include "engine/HeldTexts.h"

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
        Written,         ///< Backup: the archive holds the application's files
        NothingToBackUp, ///< Backup: none of the application's files is in the firmware; no archive made
        Restored,        ///< Return: the archive's files are back in the firmware
        Missing,         ///< Return: there is no such archive in "back"
        ArchiverFailed,  ///< the archiver could not be started or reported an error
    };

    QString name;     ///< archive name: list base name or user list name
    QString archive;  ///< the archive's path
    Status status = Status::Written;
    QString detail;   ///< what the archiver said, for a failure

    bool Succeeded() const { return status != Status::Missing && status != Status::ArchiverFailed; }
};

struct ArchiveRunResult {
    std::vector<ArchiveOutcome> archives;  ///< in the order worked on

    bool Succeeded() const;
};

/// Called after each archive with the number done so far.
using ArchiveProgressFn = std::function<void(const ArchiveOutcome& outcome, int done)>;

/// Where the archives, staging folders and the archiver are.
struct ArchiveSetup {
    const ProgramFolder& program;  ///< "back" and "temp" live here; the archiver works here
    QString archiver;              ///< the archiver's path (see ArchiverPath)
};

/// The archiver to run: the "Archiver" key of section "KVL-config" of the
/// program folder's config.ini when it is set; otherwise, on Windows, the
/// usual RAR archiver path, and elsewhere vestrane-rar in `executableFolder`.
QString ArchiverPath(const ProgramFolder& program, const QString& executableFolder);

/// "back/<name>.rsis" in the program folder.
QString ArchivePath(const ProgramFolder& program, const QString& name);

/// The argument lists given to the archiver.
QStringList AddArguments(const ProgramFolder& program, const QString& name);
QStringList ExtractArguments(const ProgramFolder& program, const QString& name, const QString& destination);

/// The backup step: stages the staged lines' files out of the firmware into
/// temp/<name> (as second names where the disk allows, else copies), each
/// under its real name as found on disk, and has the archiver add them to
/// back/<name>.rsis (which then deletes the staged names).
/// A copy left from an earlier run is replaced. Lines that leave the
/// firmware are skipped; missing files are not copied.
ArchiveOutcome BackUpApplication(const ArchiveSetup& setup, FirmwareLookup& lookup, const QString& firmware,
                                 const QString& name, const QStringList& stagedLines);

/// Backup: assembles the staging lists of the ticked applications and user
/// lists and runs the backup step for each. Throws Error when a list file
/// cannot be read; the archives made before stay.
ArchiveRunResult Backup(const ArchiveSetup& setup, FileSystem& fs, const QString& firmware, const Selection& selection,
                        const ArchiveProgressFn& progress = {});

/// RestoreArchive: extracts back/<name>.rsis and puts every file back into
/// the firmware where it was, matching folders without regard to case.
/// Nothing lands outside the firmware folder.
ArchiveOutcome RestoreArchive(const ArchiveSetup& setup, FileSystem& fs, const QString& firmware, const QString& name);

/// Return: restores the ticked rows in restore order (the combined row when
/// either of its boxes is ticked), then the ticked user lists.
ArchiveRunResult Return(const ArchiveSetup& setup, FileSystem& fs, const QString& firmware, const Selection& selection,
                        const ArchiveProgressFn& progress = {});

/// The message for an outcome that did not succeed: "Calc.rsis - Package
/// for the recovery can not be found!" or "The archiver failed: ...".
QString ArchiveMessage(const HeldTexts& texts, const ArchiveOutcome& outcome);

}  // namespace vestrane
