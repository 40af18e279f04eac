// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Detection.h"

#include "engine/LanguageCodes.h"
#include "platform/Error.h"
#include "platform/FirmwareLookup.h"
#include "platform/ListFile.h"
#include "platform/ProgramFolder.h"

#include <exception>

namespace vestrane {

// Keeps probe order and drops absent applications. After a cancel or error it covers only the
// applications probed before that point.
QStringList DetectionResult::PresentApplications() const {
    QStringList bases;
    for (const auto& [base, present] : probed) {
        if (present) bases.append(base);
    }
    return bases;
}

// A WithLanguages entry gets a bare "<base>.txt", because ProbeApp itself prefixes "SISDel\" and
// also reuses the bare name under "SISDel\lang\". For example, "Calc" becomes "Calc.txt", read as
// "SISDel\Calc.txt" and "SISDel\lang\Calc.txt". Any other mode gets the full "SISDel\<base>.txt",
// used as is; "filebrowser" gives "SISDel\filebrowser.txt".
QString ProbeArgument(const CatalogueEntry& entry) {
    if (entry.probe == ProbeMode::WithLanguages) return entry.base.toString() + QStringLiteral(".txt");
    return QStringLiteral("SISDel\\") + entry.base.toString() + QStringLiteral(".txt");
}

// Returns true as soon as any list line names a file the lookup finds in the firmware. Failing
// that, it tries each present language code c against every language-list line with ".r" + c
// appended, so a code "05" turns line L into "L.r05". A cancel seen between candidates returns
// false.
bool ProbeApp(const ProbeContext& context, const QString& argument, ProbeMode mode) {
    const bool withLanguages = mode == ProbeMode::WithLanguages;
    const QString listPath = context.program.File(withLanguages ? QStringLiteral("SISDel\\") + argument : argument);
    const auto cancelled = [&context] { return context.work != nullptr && context.work->CancelRequested(); };
    const QStringList lines = LoadListFile(listPath);
    // Both files are read before any candidate is tested, so a missing
    // language list is told whatever the list lines find. One read serves
    // every language: the file does not change during a run.
    const bool languageVariants = withLanguages && !context.languages.isEmpty();
    const QStringList languageLines =
        languageVariants ? LoadListFile(context.program.File(QStringLiteral("SISDel\\lang\\") + argument))
                         : QStringList();
    for (const QString& line : lines) {
        if (cancelled()) return false;
        if (context.lookup.IsPresent(context.firmware, line)) return true;
    }
    // Skipped for ListOnly, and when no language is present in the firmware; the plain list alone
    // then decides presence.
    if (!languageVariants) return false;
    for (const QString& code : context.languages) {
        const QString suffix = QStringLiteral(".r") + code;
        for (const QString& line : languageLines) {
            if (cancelled()) return false;
            if (context.lookup.IsPresent(context.firmware, line + suffix)) return true;
        }
    }
    return false;
}

// Probes each application in detection order and reports progress before each probe. On a cancel,
// or on an Error or std::exception, it stops with what was gathered so far. Every way out goes
// through ended(), so the lookup's unreadable record is always attached.
DetectionResult CheckApps(const ProgramFolder& program, const QString& firmware, FirmwareLookup& lookup,
                          const Work& work) {
    DetectionResult result;
    // What the lookup could not read over the run, however it ends.
    const auto ended = [&]() -> DetectionResult {
        result.unreadable = lookup.Unreadable();
        return std::move(result);
    };
    const auto order = DetectionOrder();
    const auto total = static_cast<qint64>(order.size());
    try {
        if (work.CancelRequested()) {
            result.end.cancelled = true;
            return ended();
        }
        // Present languages are found once for the whole run and shared by every probe through the
        // context.
        const ProbeContext context{program, lookup, firmware, PresentLanguages(lookup, firmware), &work};
        for (QStringView base : order) {
            const CatalogueEntry& entry = *FindEntryByBase(base);
            // The done count is the number probed so far: 0 of 52 before the first application, 51
            // of 52 before the last.
            work.Report(entry.name.toString(), static_cast<qint64>(result.probed.size()), total);
            const bool present = ProbeApp(context, ProbeArgument(entry), entry.probe);
            // A probe cut short by a cancel proves nothing either way.
            if (work.CancelRequested()) {
                result.end.cancelled = true;
                return ended();
            }
            result.probed.emplace_back(entry.base.toString(), present);
        }
        // The final report, with an empty name and done equal to total, is sent only when every
        // probe finished.
        work.Report(QString(), total, total);
    } catch (const Error& error) {
        result.end.error = error.Message();
    } catch (const std::exception& error) {
        result.end.error = QString::fromLocal8Bit(error.what());
    }
    return ended();
}

}  // namespace vestrane
