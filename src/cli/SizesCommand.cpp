// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"
#include "engine/Assembly.h"
#include "engine/Sizes.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"

#include <QJsonArray>

#include <algorithm>

namespace vestrane::cli {
namespace {

// "2 files shared with radio, notes": the others named once each, in the
// order they first share a file.
QString SharedText(const ApplicationSize& application) {
    // Each other application is collected once, in the order it is first seen across the shared
    // files.
    QStringList others;
    for (const SharedFile& file : application.shared)
        for (const QString& other : file.others)
            if (!others.contains(other)) others.append(other);
    // The count is of shared files, not of other applications. For example, two files both shared
    // with radio give "2 files shared with radio".
    const qsizetype count = std::ssize(application.shared);
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) +
           QStringLiteral(" shared with ") + others.join(QStringLiteral(", "));
}

// Sorts by bytes, largest first, then by files. stable_sort keeps the measured order for rows tied
// on both, so repeated runs print ties the same way.
std::vector<ApplicationSize> LargestFirst(std::vector<ApplicationSize> applications) {
    std::stable_sort(applications.begin(), applications.end(), [](const ApplicationSize& a, const ApplicationSize& b) {
        if (a.size.bytes != b.size.bytes) return a.size.bytes > b.size.bytes;
        return a.size.files > b.size.files;
    });
    return applications;
}

}  // namespace

int Sizes(CommandContext& context, const QStringList& arguments) {
    ParsedArgs parsed = ParseArgs(arguments, {QStringLiteral("--apps"), QStringLiteral("--user-lists")});
    if (parsed.positional.size() != 1) throw UsageError{QStringLiteral("sizes takes one FIRMWARE folder")};
    // Sizes defaults to the detected applications when --apps is missing. Because --apps is then
    // present, SelectionArguments does not take the user-lists-only path, and any --user-lists are
    // added on top of the detected applications.
    if (!parsed.Has(QStringLiteral("--apps")))
        parsed.values.insert(QStringLiteral("--apps"), QStringLiteral("detected"));
    const SelectionRequest request = SelectionArguments(parsed);
    const QString firmware = ExistingFirmware(context.program, parsed.positional.first());
    const Selection selection = ResolveSelection(request, context, firmware);

    RealFileSystem fs;
    FirmwareLookup lookup(fs);
    const ApplicationSizes sizes = MeasureApplications(context.program, lookup, firmware, selection,
                                                       context.WorkFor(QStringLiteral("sizes"), true));
    // The progress display is cleared before the checks below, so it is gone whether the command
    // throws or prints results.
    context.progress.Clear();
    if (sizes.end.cancelled) throw Cancelled{};
    if (!sizes.end.Completed()) throw Error(sizes.end.error);
    // The deletion list is assembled only so MentionBrokenPackages can inspect it. It does not
    // change any of the figures printed below.
    std::vector<ListEntry> deletionList;
    ListAssembler(context.program, lookup, firmware).CollectCheckedApps(selection, ListTarget::Deletion, deletionList);
    MentionBrokenPackages(context, deletionList);

    const std::vector<ApplicationSize> sorted = LargestFirst(sizes.applications);
    if (context.json) {
        // Each application and the total are described by the same three figures: bytes and files
        // as numbers, plus megabytes as formatted text.
        const auto figures = [](const Estimate& size) {
            return QJsonObject{{QStringLiteral("bytes"), size.bytes},
                               {QStringLiteral("megabytes"), FormatMegabytes(size.bytes, QStringLiteral("."))},
                               {QStringLiteral("files"), size.files}};
        };
        QJsonArray applications;
        for (const ApplicationSize& application : sorted) {
            QJsonObject item = figures(application.size);
            item.insert(QStringLiteral("name"), application.name);
            item.insert(QStringLiteral("userList"), application.userList);
            QJsonArray shared;
            for (const SharedFile& file : application.shared)
                shared.append(QJsonObject{{QStringLiteral("line"), file.line},
                                          {QStringLiteral("others"), QJsonArray::fromStringList(file.others)}});
            item.insert(QStringLiteral("shared"), shared);
            applications.append(item);
        }
        PrintJson(context, {{QStringLiteral("firmware"), firmware},
                            {QStringLiteral("applications"), applications},
                            {QStringLiteral("total"), figures(sizes.total)}});
        return 0;
    }
    // Column widths are taken from the total's text. For example, a total formatted as "1234.5"
    // gives width 6, and each row's megabytes are right-justified to 6. rightJustified does not
    // truncate, so a longer value just widens its own row.
    const qsizetype megabytesWidth = FormatMegabytes(sizes.total.bytes, QStringLiteral(".")).size();
    const qsizetype filesWidth = QString::number(sizes.total.files).size();
    for (const ApplicationSize& application : sorted) {
        QString line = FormatMegabytes(application.size.bytes, QStringLiteral(".")).rightJustified(megabytesWidth) +
                       QStringLiteral(" MB  ") + QString::number(application.size.files).rightJustified(filesWidth) +
                       QStringLiteral(" files  ") + application.name;
        // The sharing note is appended only for applications that share at least one file.
        if (!application.shared.empty()) line += QStringLiteral("  (") + SharedText(application) + u')';
        context.out << line << u'\n';
    }
    context.out << FormatMegabytes(sizes.total.bytes, QStringLiteral(".")).rightJustified(megabytesWidth)
                << QStringLiteral(" MB  ") << QString::number(sizes.total.files).rightJustified(filesWidth)
                << QStringLiteral(" files  total\n");
    return 0;
}

}  // namespace vestrane::cli
