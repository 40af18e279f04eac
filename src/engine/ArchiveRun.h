// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/HeldTexts.h"
#include "engine/Work.h"

#include <QString>
#include <QStringList>

#include <vector>

// What a run of Backup or Return is given and what it gives back.
namespace vestrane {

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

/// The message for an outcome that did not succeed, on one line: "Calc.rsis -
/// Package for the recovery can not be found!", "The archiver failed: ..."
/// or, for a failure of the program's own, "Calc.rsis: could not copy ...".
QString ArchiveMessage(const HeldTexts& texts, const ArchiveOutcome& outcome);

/// "<what> <count> file(s): <first>; <second>; <third> and N more", on one
/// line whatever the names hold, for failures that may run to thousands.
QString CountedFailures(const QString& what, const QStringList& failures, int shown = 3);

}  // namespace vestrane
