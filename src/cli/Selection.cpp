// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandSupport.h"
#include "engine/Assembly.h"
#include "engine/Detection.h"
#include "engine/UserLists.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"

namespace vestrane::cli {

// Builds the request from the parsed options alone, without touching the disk. "all" and
// "detected" are matched case-insensitively, and any other spec is read as a comma list of
// catalogue base names. Detection itself is left to ResolveSelection.
SelectionRequest SelectionArguments(const ParsedArgs& parsed) {
    const QString spec = parsed.Value(QStringLiteral("--apps"));
    // --user-lists on its own is accepted only when --apps is absent. An --apps given with an
    // empty value leaves spec empty and still fails the check below.
    const bool userListsOnly = !parsed.Has(QStringLiteral("--apps")) && parsed.Has(QStringLiteral("--user-lists"));
    if (!userListsOnly && spec.isEmpty())
        throw UsageError{QStringLiteral("--apps SPEC or --user-lists NAMES is required")};
    SelectionRequest request;
    if (userListsOnly) {
        // User lists alone: no catalogue application.
    } else if (spec.compare(QStringLiteral("all"), Qt::CaseInsensitive) == 0) {
        request.selection.ticks = Ticks::AllApplications();
    } else if (spec.compare(QStringLiteral("detected"), Qt::CaseInsensitive) == 0) {
        request.detected = true;
    } else {
        // Empty pieces such as those from ",," are skipped, and each name is trimmed, so "radio,
        // notes" ticks two entries. A combined entry is refused with the same message as an
        // unknown name.
        for (const QString& base : spec.split(u',', Qt::SkipEmptyParts)) {
            const CatalogueEntry* entry = FindEntryByBase(base.trimmed());
            if (entry == nullptr || entry->IsCombined())
                throw UsageError{QStringLiteral("no catalogue application is called ") + base.trimmed()};
            request.selection.ticks.Set(entry->base, true);
        }
    }
    // Each name must pass CheckListName. Names are appended in the order given, with no check for
    // repeats.
    for (const QString& name : parsed.Value(QStringLiteral("--user-lists")).split(u',', Qt::SkipEmptyParts)) {
        if (CheckListName(name) != ListNameProblem::None)
            throw UsageError{QStringLiteral("no user list can be called ") + name};
        request.selection.userLists.append(name);
    }
    return request;
}

// Only a "detected" request does work here. Detection runs on the firmware folder, and the
// applications it finds are ticked on top of a copy of the request's selection, whose user lists
// stay as they were. A cancel becomes Cancelled, and any other incomplete run becomes an Error
// carrying detection's message.
Selection ResolveSelection(const SelectionRequest& request, const CommandContext& context, const QString& firmware) {
    Selection selection = request.selection;
    if (!request.detected) return selection;
    RealFileSystem fs;
    FirmwareLookup lookup(fs);
    const DetectionResult detected =
        CheckApps(context.program, firmware, lookup, context.WorkFor(QStringLiteral("detect"), true));
    if (detected.end.cancelled) throw Cancelled{};
    if (!detected.Completed()) throw Error(detected.end.error);
    for (const QString& base : detected.PresentApplications()) selection.ticks.Set(base, true);
    return selection;
}

}  // namespace vestrane::cli
