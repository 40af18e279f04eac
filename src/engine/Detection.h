#pragma once

#include "engine/Catalogue.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace vestrane {

class FirmwareLookup;
class ProgramFolder;

/// Called after each probed box with the number done and the total.
using ProgressFn = std::function<void(int done, int total)>;

struct DetectionResult {
    /// (box, present) for every box probed, in detection order. A run that
    /// stopped early holds the boxes probed before the failure.
    std::vector<std::pair<int, bool>> probed;
    /// Empty when the run completed; otherwise why it stopped (names the file).
    QString error;

    bool Completed() const { return error.isEmpty(); }
    std::vector<int> PresentBoxes() const;
};

/// Everything one probe needs; the present languages are found once a run.
struct ProbeContext {
    const ProgramFolder& program;
    FirmwareLookup& lookup;
    QString firmware;
    QStringList languages;  ///< present language codes, table order
};

/// Whether an application is present: one of its candidates names an
/// existing file. Mode WithLanguages takes base + ".txt" and tests the list
/// lines, then, for every present language, the language list lines with
/// ".r" and the code; ListOnly takes "SISDel\" + base + ".txt" and tests its
/// lines alone. Stops at the first present candidate. Throws Error when a
/// list file it needs cannot be read.
bool ProbeApp(const ProbeContext& context, const QString& argument, ProbeMode mode);

/// The probe argument of a catalogue row for its probe mode.
QString ProbeArgument(const CatalogueEntry& entry);

/// Probes the 52 applications in detection order. A list file that cannot
/// be read stops the run; the results before it are kept.
DetectionResult CheckApps(const ProgramFolder& program, const QString& firmware, FirmwareLookup& lookup,
                          const ProgressFn& progress = {});

}  // namespace vestrane
