// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Catalogue.h"
#include "engine/Work.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vestrane {

class FirmwareLookup;
class ProgramFolder;

struct DetectionResult {
    /// (list base name, present) for every application probed, in detection
    /// order. A run that stopped early holds those probed before the failure.
    std::vector<std::pair<QString, bool>> probed;
    /// Why the run stopped early (the error names the file), if it did.
    WorkEnd end;
    /// "<path>: <reason>" for each firmware folder or file that could not be
    /// looked at, once each: an application probed as absent may be present there.
    QStringList unreadable;

    bool Completed() const { return end.Completed(); }
    /// Completed, and every look into the firmware answered.
    bool Complete() const { return Completed() && unreadable.isEmpty(); }
    /// The list base names of the applications found present, in detection order.
    QStringList PresentApplications() const;
};

/// Everything one probe needs; the present languages are found once a run.
struct ProbeContext {
    const ProgramFolder& program;
    FirmwareLookup& lookup;
    QString firmware;
    QStringList languages;       ///< present language codes, table order
    const Work* work = nullptr;  ///< asked between candidates; a cancelled probe says absent
};

/// Whether an application is present: one of its candidates names an
/// existing file. Mode WithLanguages takes base + ".txt" and tests the list
/// lines, then, for every present language, the language list lines with
/// ".r" and the code; ListOnly takes "SISDel\" + base + ".txt" and tests its
/// lines alone. Stops at the first present candidate. Throws Error when a
/// list file it needs cannot be read: the list file, and in mode
/// WithLanguages the language list file whenever a language is present,
/// even when a list line already names a present file.
bool ProbeApp(const ProbeContext& context, const QString& argument, ProbeMode mode);

/// The probe argument of a catalogue row for its probe mode.
QString ProbeArgument(const CatalogueEntry& entry);

/// Probes the 52 applications in detection order, reporting each by its
/// English name, done of 52. A list file that cannot be read stops the run, and
/// so does a cancel (asked between candidates, so it takes effect at once);
/// the results before either are kept.
DetectionResult CheckApps(const ProgramFolder& program, const QString& firmware, FirmwareLookup& lookup,
                          const Work& work = {});

}  // namespace vestrane
