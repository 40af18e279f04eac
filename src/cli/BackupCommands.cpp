// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"
#include "engine/Assembly.h"
#include "engine/Backup.h"
#include "engine/HeldTexts.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/RunFolder.h"

#include <QDir>
#include <QFileInfo>

#include <QJsonArray>

namespace vestrane::cli {
namespace {

using RunFn = ArchiveRunResult (*)(const ArchiveSetup&, FileSystem&, const QString&, const Selection&, const Work&);

// Gives the outcome word used in JSON. A value outside the listed states gives an empty string.
QString OutcomeWord(ArchiveOutcome::Status status) {
    switch (status) {
        case ArchiveOutcome::Status::Written: return QStringLiteral("written");
        case ArchiveOutcome::Status::NothingToBackUp: return QStringLiteral("nothing to back up");
        case ArchiveOutcome::Status::Restored: return QStringLiteral("restored");
        case ArchiveOutcome::Status::Missing: return QStringLiteral("missing");
        case ArchiveOutcome::Status::ArchiverFailed: return QStringLiteral("archiver failed");
        case ArchiveOutcome::Status::Failed: return QStringLiteral("failed");
        case ArchiveOutcome::Status::Stopped: return QStringLiteral("stopped");
    }
    return {};
}

// Shared by backup and restore, which differ only in the run function passed in. Restoring is
// recognised by comparing that function's address with Return.
int RunArchives(CommandContext& context, const QStringList& arguments, const QString& command, RunFn run) {
    const ParsedArgs parsed = ParseArgs(arguments, {QStringLiteral("--apps"), QStringLiteral("--user-lists")});
    if (parsed.positional.size() != 1) throw UsageError{command + QStringLiteral(" takes one FIRMWARE folder")};
    const SelectionRequest request = SelectionArguments(parsed);
    const bool restoring = run == &Return;
    // Return may bring back a firmware folder that Delete emptied and removed.
    const QString firmware = restoring ? FirmwareArgument(parsed.positional.first())
                                       : ExistingFirmware(context.program, parsed.positional.first());
    RequireChangeableFirmware(context.program, firmware);
    // Checked before the run, so that afterwards "created" is true only when this restore made the
    // folder.
    const bool missing = !QFileInfo::exists(firmware);
    const Selection selection = ResolveSelection(request, context, firmware);

    // Held until the function returns, covering the whole archive run and the report.
    const ProgramFolderLock lock(context.program);
    RealFileSystem fs;
    const QString executables = context.executables.ProgramPath();
    const ArchiveSetup setup{context.program, ArchiverPath(context.program, executables), true,
                             executables + QStringLiteral("/vestrane-rar")};
    const HeldTexts texts;
    // Stopped between applications (a running archiver is stopped too);
    // what was archived or restored before stays.
    const ArchiveRunResult result = run(setup, fs, firmware, selection, context.WorkFor(command, true));
    context.progress.Clear();
    // What was cleaned up first, as a message: it is no archive's outcome.
    for (const QString& note : result.notes) context.err << QStringLiteral("vestrane-cli: ") << note << u'\n';
    const bool created = restoring && missing && QFileInfo(firmware).isDir();
    if (!context.json) {
        // In text mode, Stopped outcomes print nothing. Nothing-to-back-up names the application,
        // a success prints the archive, and any other outcome goes to stderr as a message.
        for (const ArchiveOutcome& outcome : result.archives) {
            if (outcome.status == ArchiveOutcome::Status::Stopped) continue;
            if (outcome.status == ArchiveOutcome::Status::NothingToBackUp) {
                context.out << outcome.name << QStringLiteral(": nothing to back up\n");
            } else if (outcome.Succeeded()) {
                context.out << outcome.archive << u'\n';
            } else {
                context.err << QStringLiteral("vestrane-cli: ") << ArchiveMessage(texts, outcome) << u'\n';
            }
        }
        if (created)
            context.out << QStringLiteral("created the missing firmware folder ") << QDir::toNativeSeparators(firmware)
                        << u'\n';
        // Flushed before any error is thrown below, so the archives already reported appear before
        // the final message.
        context.out.flush();
    }
    if (context.json) {
        QJsonArray archives;
        // JSON lists every outcome, Stopped included, with a reason for each that did not succeed.
        for (const ArchiveOutcome& outcome : result.archives) {
            QJsonObject item{{QStringLiteral("name"), outcome.name},
                             {QStringLiteral("archive"), outcome.archive},
                             {QStringLiteral("outcome"), OutcomeWord(outcome.status)}};
            if (!outcome.Succeeded()) item.insert(QStringLiteral("reason"), ArchiveMessage(texts, outcome));
            archives.append(item);
        }
        QJsonObject document{{QStringLiteral("firmware"), firmware}, {QStringLiteral("archives"), archives}};
        // firmware_created appears only for restore, the only run that can make the folder.
        if (restoring) document.insert(QStringLiteral("firmware_created"), created);
        document.insert(QStringLiteral("cleaned_up"), QJsonArray::fromStringList(result.notes));
        PrintJson(context, document);
        // Failures are also repeated on stderr, so someone reading only stderr still sees them;
        // Stopped ones are left out.
        for (const ArchiveOutcome& outcome : result.archives)
            if (!outcome.Succeeded() && outcome.status != ArchiveOutcome::Status::Stopped)
                context.err << QStringLiteral("vestrane-cli: ") << ArchiveMessage(texts, outcome) << u'\n';
    }
    // Raised only after reporting, so a cancelled or failed run still shows what was archived or
    // restored before it ended.
    if (result.end.cancelled) throw Cancelled{};
    if (!result.end.error.isEmpty()) throw Error(result.end.error);
    return result.Succeeded() ? 0 : 1;
}

}  // namespace

int BackupCommand(CommandContext& context, const QStringList& arguments) {
    return RunArchives(context, arguments, QStringLiteral("backup"), Backup);
}

int RestoreCommand(CommandContext& context, const QStringList& arguments) {
    return RunArchives(context, arguments, QStringLiteral("restore"), Return);
}

}  // namespace vestrane::cli
