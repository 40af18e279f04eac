// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cli.h"
#include "cli/Commands.h"
#include "engine/ArchiveCheck.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"

#include <QJsonArray>

namespace vestrane::cli {
namespace {

// Unreadable is shown as "damaged". The empty return after the switch covers a status value
// outside the listed cases.
QString StatusWord(const ArchiveVerdict& verdict) {
    switch (verdict.status) {
        case ArchiveVerdict::Status::UpToDate: return QStringLiteral("up to date");
        case ArchiveVerdict::Status::Differs: return QStringLiteral("differs");
        case ArchiveVerdict::Status::Missing: return QStringLiteral("missing");
        case ArchiveVerdict::Status::Unreadable: return QStringLiteral("damaged");
    }
    return {};
}

}  // namespace

int Verify(CommandContext& context, const QStringList& arguments) {
    const ParsedArgs parsed = ParseArgs(arguments, {QStringLiteral("--apps"), QStringLiteral("--user-lists")});
    if (parsed.positional.size() != 1) throw UsageError{QStringLiteral("verify takes one FIRMWARE folder")};
    const SelectionRequest request = SelectionArguments(parsed);
    // Unlike sizes, verify supplies no default --apps, so SelectionArguments requires --apps or
    // --user-lists.
    const QString firmware = FirmwareArgument(parsed.positional.first());
    const Selection selection = ResolveSelection(request, context, firmware);

    RealFileSystem fs;
    FirmwareLookup lookup(fs);
    const VerifyResult result =
        VerifyArchives(context.program, context.executables.ProgramPath() + QStringLiteral("/vestrane-rar"), lookup,
                       firmware, selection, context.WorkFor(QStringLiteral("verify"), true));
    context.progress.Clear();
    if (result.end.cancelled) throw Cancelled{};
    if (!result.end.Completed()) throw Error(result.end.error);

    if (context.json) {
        QJsonArray archives;
        for (const ArchiveVerdict& verdict : result.archives) {
            QJsonObject item{{QStringLiteral("name"), verdict.name},
                             {QStringLiteral("archive"), verdict.archive},
                             {QStringLiteral("status"), StatusWord(verdict)}};
            // The differing file names are added only for Differs. A reason is added whenever the
            // verdict carries an error text, whatever the status.
            if (verdict.status == ArchiveVerdict::Status::Differs)
                item.insert(QStringLiteral("differing"), QJsonArray::fromStringList(verdict.differing));
            if (!verdict.error.isEmpty()) item.insert(QStringLiteral("reason"), verdict.error);
            archives.append(item);
        }
        PrintJson(context, {{QStringLiteral("firmware"), firmware}, {QStringLiteral("archives"), archives}});
    } else {
        for (const ArchiveVerdict& verdict : result.archives) {
            context.out << verdict.name << QStringLiteral(": ") << StatusWord(verdict);
            if (verdict.status == ArchiveVerdict::Status::Differs)
                context.out << QStringLiteral(": ") << verdict.differing.size()
                            << (verdict.differing.size() == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
            context.out << u'\n';
        }
    }
    // Errors of unreadable archives go to stderr after the report, in both JSON and text modes.
    for (const ArchiveVerdict& verdict : result.archives)
        if (verdict.status == ArchiveVerdict::Status::Unreadable)
            context.err << QStringLiteral("vestrane-cli: ") << verdict.error << u'\n';
    // The exit status is a failure unless every archive is up to date. A differing or missing
    // archive therefore fails the command even though the full report was printed.
    return result.AllUpToDate() ? kExitOk : kExitFailure;
}

}  // namespace vestrane::cli
