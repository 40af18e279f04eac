// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Sizes.h"

#include "platform/Error.h"
#include "platform/FirmwareLookup.h"

#include <QHash>

namespace vestrane {

ApplicationSizes MeasureApplications(const ProgramFolder& program, FirmwareLookup& lookup, const QString& firmware,
                                     const Selection& selection, const Work& work) {
    ApplicationSizes result;
    // Assembly in its staging form hands over each application's own lines;
    // joined to the firmware they are exactly that application's part of
    // the estimate list.
    std::vector<QStringList> lines;
    try {
        ListAssembler assembler(program, lookup, firmware);
        std::vector<ListEntry> unused;
        // Catalogue rows come first in assembly order, so an application is a user list once as
        // many entries as taken catalogue rows are already recorded: with 3 rows taken, the fourth
        // callback sees size 3 and marks it a user list.
        qsizetype catalogueRows = 0;
        for (const CatalogueEntry& entry : Catalogue())
            if (IsTakenForAssembly(entry, selection.ticks)) ++catalogueRows;
        // Only the per-application staged lines are kept; the assembled entries gathered into
        // `unused` play no part in the measurement.
        assembler.CollectCheckedApps(selection, ListTarget::Staging, unused,
                                     [&](const QString& name, const QStringList& staged) {
                                         ApplicationSize size;
                                         size.name = name;
                                         size.userList = std::ssize(result.applications) >= catalogueRows;
                                         result.applications.push_back(std::move(size));
                                         lines.push_back(staged);
                                     });
    } catch (const Error& error) {
        // A failed assembly leaves no partial application list behind, and nothing is measured.
        result.applications.clear();
        result.end.error = error.Message();
        return result;
    }

    // Progress counts list lines, not applications, so `total` is the line count over every
    // application.
    qint64 total = 0;
    for (const QStringList& staged : lines) total += staged.size();

    // Which applications list each existing file, keyed by the path it
    // resolves to, so "\SYS\bin\a.exe" and "\sys\bin\a.exe" are one file.
    QHash<QString, std::vector<size_t>> listedBy;
    std::vector<std::vector<std::pair<QString, QString>>> filesOf(lines.size());  // (path, line), first mention
    qint64 done = 0;
    for (size_t app = 0; app < lines.size(); ++app) {
        if (work.CancelRequested()) {
            // Applications after this one keep a default size, and `total` sums only the measured
            // ones.
            result.end.cancelled = true;
            break;
        }
        work.Report(result.applications[app].name, done, total);
        std::vector<ListEntry> entries;
        entries.reserve(static_cast<size_t>(lines[app].size()));
        for (const QString& line : lines[app]) {
            entries.push_back({firmware, line});
            const auto resolved = lookup.Resolve(firmware, line);
            // Lines that resolve to nothing or to a non-file still go to Calculate but take no
            // part in sharing.
            if (!resolved || resolved->type != EntryType::File) continue;
            std::vector<size_t>& apps = listedBy[resolved->path];
            // Applications are visited in increasing order, so checking the last recorded one is
            // enough to record each application once per path, with the line of its first mention.
            if (apps.empty() || apps.back() != app) {
                apps.push_back(app);
                filesOf[app].emplace_back(resolved->path, line);
            }
        }
        result.applications[app].size = Calculate(entries, lookup);
        result.total.bytes += result.applications[app].size.bytes;
        result.total.files += result.applications[app].size.files;
        done += lines[app].size();
    }
    work.Report(QString(), done, total);

    // Runs only after every measured application has registered its files, so each shared file can
    // name all the others that list it, in assembly order.
    for (size_t app = 0; app < lines.size(); ++app) {
        for (const auto& [path, line] : filesOf[app]) {
            const std::vector<size_t>& apps = listedBy.value(path);
            if (apps.size() < 2) continue;
            SharedFile shared{line, {}};
            for (size_t other : apps)
                if (other != app) shared.others.append(result.applications[other].name);
            result.applications[app].shared.push_back(std::move(shared));
        }
    }
    return result;
}

QString SizeHint(const HeldTexts& texts, const Estimate& size, const QString& decimalPoint) {
    return FormatMegabytes(size.bytes, decimalPoint) + QStringLiteral(" MB, ") + QString::number(size.files) + u' ' +
           texts.files;
}

}  // namespace vestrane
