#include "engine/Detection.h"

#include "engine/LanguageCodes.h"
#include "platform/Error.h"
#include "platform/FirmwareLookup.h"
#include "platform/ListFile.h"
#include "platform/ProgramFolder.h"

namespace vestrane {

std::vector<int> DetectionResult::PresentBoxes() const {
    std::vector<int> boxes;
    for (const auto& [box, present] : probed) {
        if (present) boxes.push_back(box);
    }
    return boxes;
}

QString ProbeArgument(const CatalogueEntry& entry) {
    if (entry.probe == ProbeMode::WithLanguages) return entry.base.toString() + QStringLiteral(".txt");
    return QStringLiteral("SISDel\\") + entry.base.toString() + QStringLiteral(".txt");
}

bool ProbeApp(const ProbeContext& context, const QString& argument, ProbeMode mode) {
    const bool withLanguages = mode == ProbeMode::WithLanguages;
    const QString listPath = context.program.File(withLanguages ? QStringLiteral("SISDel\\") + argument : argument);
    for (const QString& line : LoadListFile(listPath)) {
        if (context.lookup.IsPresent(context.firmware, line)) return true;
    }
    if (!withLanguages || context.languages.isEmpty()) return false;

    // One read serves every language: the file does not change during a run.
    const QStringList languageLines = LoadListFile(context.program.File(QStringLiteral("SISDel\\lang\\") + argument));
    for (const QString& code : context.languages) {
        const QString suffix = QStringLiteral(".r") + code;
        for (const QString& line : languageLines) {
            if (context.lookup.IsPresent(context.firmware, line + suffix)) return true;
        }
    }
    return false;
}

DetectionResult CheckApps(const ProgramFolder& program, const QString& firmware, FirmwareLookup& lookup,
                          const ProgressFn& progress) {
    DetectionResult result;
    const ProbeContext context{program, lookup, firmware, PresentLanguages(lookup, firmware)};
    const auto order = DetectionOrder();
    int done = 0;
    for (int box : order) {
        const CatalogueEntry& entry = *FindEntry(box);
        try {
            result.probed.emplace_back(box, ProbeApp(context, ProbeArgument(entry), entry.probe));
        } catch (const Error& error) {
            result.error = error.Message();
            return result;
        }
        if (progress) progress(++done, static_cast<int>(order.size()));
    }
    return result;
}

}  // namespace vestrane
