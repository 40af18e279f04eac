// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"
#include "engine/Catalogue.h"
#include "engine/Detection.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"

#include <QJsonArray>

namespace vestrane::cli {

// Takes no options, so ParseArgs rejects any option, and it takes exactly one folder. Detection
// hears Ctrl+C. The progress line is erased before anything is printed, so a cancelled run prints
// nothing and exits 130.
int Detect(CommandContext& context, const QStringList& arguments) {
    const ParsedArgs parsed = ParseArgs(arguments, {});
    if (parsed.positional.size() != 1) throw UsageError{QStringLiteral("detect takes one FIRMWARE folder")};
    RealFileSystem fs;
    FirmwareLookup lookup(fs);
    const QString firmware = ExistingFirmware(context.program, parsed.positional.first());
    const DetectionResult result =
        CheckApps(context.program, firmware, lookup, context.WorkFor(QStringLiteral("detect"), true));
    context.progress.Clear();
    // Half a detection would read as "the rest is absent".
    if (result.end.cancelled) throw Cancelled{};
    if (context.json) {
        // With --json, a detection that did not finish prints no document. One that finished but
        // could not read some folders prints the document and then fails with exit 1.
        if (!result.Completed()) throw Error(result.end.error);
        PrintJson(context, {{QStringLiteral("firmware"), firmware},
                            {QStringLiteral("applications"), QJsonArray::fromStringList(result.PresentApplications())},
                            {QStringLiteral("unreadable"), QJsonArray::fromStringList(result.unreadable)}});
        if (!result.Complete()) throw Error(UnreadableMessage(result.unreadable));
        return 0;
    }
    // The text form lists the applications found before failing, so a run ended by an error or by
    // unreadable folders still shows the names it has, with exit 1.
    for (const QString& base : result.PresentApplications()) context.out << base << u'\n';
    if (!result.Completed()) throw Error(result.end.error);
    if (!result.Complete()) throw Error(UnreadableMessage(result.unreadable));
    return 0;
}

}  // namespace vestrane::cli
