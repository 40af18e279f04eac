// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cli.h"
#include "cli/Commands.h"
#include "engine/AddQuestions.h"
#include "engine/Assembly.h"
#include "engine/HeldTexts.h"
#include "engine/LineSources.h"
#include "engine/Ownership.h"
#include "engine/Removal.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/RunFolder.h"

#include <QJsonArray>

#include <limits>
#include <memory>

namespace vestrane::cli {
namespace {

// The two options from which SelectionArguments builds the selection. List adds --target to this
// set, and Delete passes its own flags beside it.
const QSet<QString> kSelectionOptions{QStringLiteral("--apps"), QStringLiteral("--user-lists")};

// Checks the whole command line before the folder is looked at.
void RequireOneFirmware(const ParsedArgs& parsed, const QString& command) {
    if (parsed.positional.size() != 1) throw UsageError{command + QStringLiteral(" takes one FIRMWARE folder")};
}

/// Names on stderr, in one line, the shipped lists of the selection that
/// hold lines no source vouches for, before anything is listed or deleted;
/// returns them for --json.
QStringList WarnOfUnverifiedLists(const CommandContext& context, const Selection& selection) {
    // LineSources is loaded from the program folder on each call. The warning reaches stderr
    // before any other output of the command, and an empty result prints nothing.
    const QStringList unverified = LineSources::Load(context.program).UnverifiedLists(context.program, selection.ticks);
    if (!unverified.isEmpty())
        context.err << QStringLiteral("vestrane-cli: not checked against a real firmware (see SISDel/SOURCES.md): ")
                    << unverified.join(QStringLiteral(", ")) << u'\n';
    return unverified;
}

// The packages a Delete of `deletionList` would break, looked at through a
// lookup of its own: what it could not read is not Delete's to report.
PackageGuard CheckPackages(CommandContext& context, const std::vector<ListEntry>& deletionList, bool cancellable) {
    RealFileSystem fs;
    FirmwareLookup lookup(fs);
    PackageGuard guard =
        PackagesBrokenBy(lookup, deletionList, context.WorkFor(QStringLiteral("packages"), cancellable));
    // With `cancellable` false the Work gets no interrupt flag, so Ctrl+C does not stop the check.
    // The progress line is erased before anything else is printed, and a cancelled or unfinished
    // check throws.
    context.progress.Clear();
    if (guard.end.cancelled) throw Cancelled{};
    if (!guard.end.Completed()) throw Error(guard.end.error);
    return guard;
}

// For --json, "verified" is true only when no shipped list of the selection was flagged, and
// "unverifiedLists" names those that were.
void AddVerified(QJsonObject& document, const QStringList& unverified) {
    document.insert(QStringLiteral("verified"), unverified.isEmpty());
    document.insert(QStringLiteral("unverifiedLists"), QJsonArray::fromStringList(unverified));
}

}  // namespace

// Only reports and never refuses. Ctrl+C can stop its check, giving exit 130. The two notes are
// independent, and each prints every line, since the limit passed to Lines and AppLines is the
// largest int.
void MentionBrokenPackages(CommandContext& context, const std::vector<ListEntry>& deletionList) {
    const PackageGuard guard = CheckPackages(context, deletionList, true);
    if (!guard.broken.empty())
        context.err << QStringLiteral(
                           "vestrane-cli: a Delete of this selection would leave part of the files of %1 "
                           "package(s) of the firmware (files removed / files present):\n")
                           .arg(guard.broken.size())
                    << guard.Lines(std::numeric_limits<int>::max()) << u'\n';
    if (!guard.splitApps.empty())
        context.err << QStringLiteral(
                           "vestrane-cli: a Delete of this selection would remove the registration file of %1 "
                           "application(s) of the firmware but not the executable, or the executable but not "
                           "the registration file:\n")
                           .arg(guard.splitApps.size())
                    << guard.AppLines(std::numeric_limits<int>::max()) << u'\n';
}

int List(CommandContext& context, const QStringList& arguments) {
    // --target is a value option and means "delete" when left out. For example, `--target stage`
    // gives ListTarget::Staging, while `--target all` is a usage error before the folder is looked
    // at.
    const ParsedArgs parsed = ParseArgs(arguments, kSelectionOptions + QSet<QString>{QStringLiteral("--target")});
    RequireOneFirmware(parsed, QStringLiteral("list"));
    const QString targetName =
        parsed.Has(QStringLiteral("--target")) ? parsed.Value(QStringLiteral("--target")) : QStringLiteral("delete");
    ListTarget target;
    if (targetName == QStringLiteral("estimate"))
        target = ListTarget::Estimate;
    else if (targetName == QStringLiteral("delete"))
        target = ListTarget::Deletion;
    else if (targetName == QStringLiteral("stage"))
        target = ListTarget::Staging;
    else
        throw UsageError{QStringLiteral("--target takes estimate, delete or stage")};
    // Order matters: the selection is checked as a command line first, then the folder must exist,
    // and only then may "detected" run detection on it.
    const SelectionRequest request = SelectionArguments(parsed);
    const QString firmware = ExistingFirmware(context.program, parsed.positional.first());
    const Selection selection = ResolveSelection(request, context, firmware);
    const QStringList unverified = WarnOfUnverifiedLists(context, selection);

    RealFileSystem fs;
    FirmwareLookup lookup(fs);
    // List gives the assembler no Work, so assembling shows no progress and hears no Ctrl+C.
    ListAssembler assembler(context.program, lookup, firmware);
    std::vector<ListEntry> list;
    QJsonArray entries;
    // The lines handed to this callback are written as they arrive, before any entry of `list`.
    // With --json they come first in the same `entries` array.
    assembler.CollectCheckedApps(selection, target, list, [&](const QString&, const QStringList& staged) {
        for (const QString& line : staged) {
            if (context.json)
                entries.append(line);
            else
                context.out << line << u'\n';
        }
    });
    if (context.json) {
        for (const ListEntry& entry : list) entries.append(entry.Text());
        QJsonObject document{{QStringLiteral("firmware"), firmware},
                             {QStringLiteral("target"), targetName},
                             {QStringLiteral("entries"), entries}};
        // The unverified lists go into the document as well, though stderr already named them.
        AddVerified(document, unverified);
        PrintJson(context, document);
        return 0;
    }
    for (const ListEntry& entry : list) context.out << entry.Text() << u'\n';
    return 0;
}

// Assembles twice from one assembler: the Estimate list to count bytes and files, then the
// Deletion list, used only to warn of the packages and applications a Delete would break.
int Calc(CommandContext& context, const QStringList& arguments) {
    const ParsedArgs parsed = ParseArgs(arguments, kSelectionOptions);
    RequireOneFirmware(parsed, QStringLiteral("calc"));
    const SelectionRequest request = SelectionArguments(parsed);
    const QString firmware = ExistingFirmware(context.program, parsed.positional.first());
    const Selection selection = ResolveSelection(request, context, firmware);

    RealFileSystem fs;
    FirmwareLookup lookup(fs);
    ListAssembler assembler(context.program, lookup, firmware);
    std::vector<ListEntry> estimateList;
    assembler.CollectCheckedApps(selection, ListTarget::Estimate, estimateList);
    // The count hears Ctrl+C. A cancelled or failed count ends the command before the
    // broken-package check and before any figure is printed.
    const Estimate estimate = Calculate(estimateList, lookup, context.WorkFor(QStringLiteral("calc"), true));
    context.progress.Clear();
    if (estimate.end.cancelled) throw Cancelled{};
    if (!estimate.end.Completed()) throw Error(estimate.end.error);
    std::vector<ListEntry> deletionList;
    assembler.CollectCheckedApps(selection, ListTarget::Deletion, deletionList);
    // The broken-package notes reach stderr before the figures reach stdout, and this check can
    // also be stopped by Ctrl+C.
    MentionBrokenPackages(context, deletionList);
    if (context.json) {
        PrintJson(context, {{QStringLiteral("firmware"), firmware},
                            {QStringLiteral("bytes"), estimate.bytes},
                            {QStringLiteral("megabytes"), FormatMegabytes(estimate.bytes, QStringLiteral("."))},
                            {QStringLiteral("files"), estimate.files},
                            {QStringLiteral("unreadable"), QJsonArray::fromStringList(estimate.unreadable)}});
        // Unreadable files still let the document print; the exit status then becomes 1.
        if (!estimate.Complete()) throw Error(UnreadableMessage(estimate.unreadable));
        return 0;
    }
    // The text form gives two lines, freed megabytes and then removed files, worded by HeldTexts.
    const HeldTexts texts;
    context.out << FreedText(texts, estimate.bytes, QStringLiteral(".")) << u'\n' << RemovedText(texts, estimate.files)
                << u'\n';
    if (!estimate.Complete()) throw Error(UnreadableMessage(estimate.unreadable));
    return 0;
}

int Delete(CommandContext& context, const QStringList& arguments) {
    const ParsedArgs parsed = ParseArgs(arguments, kSelectionOptions,
                                        {QStringLiteral("--remove-empty-folders"), QStringLiteral("--dry-run"),
                                         QStringLiteral("--allow-broken-packages")});
    RequireOneFirmware(parsed, QStringLiteral("delete"));
    const SelectionRequest request = SelectionArguments(parsed);
    const QString firmware = ExistingFirmware(context.program, parsed.positional.first());
    // A dry run too: it would list what the real one sweeps away.
    RequireChangeableFirmware(context.program, firmware);
    const Selection selection = ResolveSelection(request, context, firmware);
    const QStringList unverified = WarnOfUnverifiedLists(context, selection);

    RealFileSystem disk;
    std::unique_ptr<FileSystem> dryRun;
    if (parsed.Has(QStringLiteral("--dry-run"))) dryRun = std::make_unique<DryRunFileSystem>(disk);
    // With --dry-run, the lookup that assembly and DeleteListed use works through a
    // DryRunFileSystem over `disk`, declared earlier so it outlives the wrapper. CheckPackages
    // still reads through a RealFileSystem of its own.
    FileSystem& fs = dryRun ? *dryRun : static_cast<FileSystem&>(disk);
    FirmwareLookup lookup(fs);

    // Add, with every question of kAddQuestions answered yes (so their boxes
    // stay ticked and are collected), then Delete.
    ListAssembler assembler(context.program, lookup, firmware);
    std::vector<ListEntry> deletionList;
    // The list is assembled before the guard, so the check sees exactly the list DeleteListed will
    // get.
    assembler.CollectCheckedApps(selection, ListTarget::Deletion, deletionList);
    // The firmware's own records say which files belong together: a package
    // left with part of its files may no longer work, nor what needs it.
    if (!deletionList.empty() && !parsed.Has(QStringLiteral("--allow-broken-packages"))) {
        // Delete hears no Ctrl+C once asked for, its check neither.
        const PackageGuard guard = CheckPackages(context, deletionList, false);
        // Both notes are printed before the decision, so one refusal names every broken package
        // and every split application at once.
        if (!guard.broken.empty())
            context.err << QStringLiteral(
                               "vestrane-cli: nothing deleted: this Delete would leave part of the files "
                               "of %1 package(s) of the firmware (files removed / files present; "
                               "--allow-broken-packages deletes all the same):\n")
                               .arg(guard.broken.size())
                        << guard.Lines(std::numeric_limits<int>::max()) << u'\n';
        // An application half removed is as broken: the phone shows what
        // cannot start, or hides what stays.
        if (!guard.splitApps.empty())
            context.err << QStringLiteral(
                               "vestrane-cli: nothing deleted: this Delete would remove the registration file "
                               "of %1 application(s) of the firmware but not the executable, or the executable "
                               "but not the registration file (--allow-broken-packages deletes all the same):\n")
                               .arg(guard.splitApps.size())
                        << guard.AppLines(std::numeric_limits<int>::max()) << u'\n';
        // On refusal, exit 1 with nothing deleted. An empty list skips the check and reaches
        // DeleteListed, which refuses it below.
        if (!guard.Clear()) return kExitFailure;
    }
    // Never stopped half-way: an application left partly removed is worse
    // than the wait.
    const DeleteResult result =
        DeleteListed(deletionList, firmware, selection.ticks, lookup,
                     {.removeEmptyFolders = parsed.Has(QStringLiteral("--remove-empty-folders"))},
                     context.WorkFor(QStringLiteral("delete"), false));
    context.progress.Clear();
    // The empty list is told apart before any other output, with the text HeldTexts holds for it,
    // and gives exit 1.
    if (result.refusal == Refusal::EmptyDeletionList) {
        context.err << QStringLiteral("vestrane-cli: ") << HeldTexts().listEmpty << u'\n';
        return 1;
    }
    if (context.json) {
        // Every path with what became of it, failures included, before the
        // status says whether all went.
        QJsonArray paths;
        // The "reason" key is left out when the reason is empty, as it is for removed paths.
        const auto add = [&paths](const QString& path, const QString& outcome, const QString& reason) {
            QJsonObject item{{QStringLiteral("path"), path}, {QStringLiteral("outcome"), outcome}};
            if (!reason.isEmpty()) item.insert(QStringLiteral("reason"), reason);
            paths.append(item);
        };
        // The array holds removed paths, then failed, then not examined, then left alone, each
        // group in the order DeleteResult holds them.
        for (const QString& path : result.removed) add(path, QStringLiteral("removed"), {});
        for (const PathFailure& failure : result.failed) add(failure.path, QStringLiteral("failed"), failure.reason);
        for (const PathFailure& failure : result.unexamined)
            add(failure.path, QStringLiteral("not examined"), failure.reason);
        for (const QString& path : result.leftAlone)
            add(path, QStringLiteral("left alone"), QStringLiteral("leads out of the firmware folder"));
        QJsonObject document{{QStringLiteral("firmware"), firmware},
                             {QStringLiteral("dryRun"), parsed.Has(QStringLiteral("--dry-run"))},
                             {QStringLiteral("paths"), paths}};
        AddVerified(document, unverified);
        if (!result.end.error.isEmpty()) document.insert(QStringLiteral("error"), result.end.error);
        PrintJson(context, document);
    } else {
        // The text form prints removed paths on stdout. Failures are not listed one by one; the
        // Error below sums them up.
        for (const QString& path : result.removed) context.out << path << u'\n';
        for (const QString& path : result.leftAlone)
            context.err << QStringLiteral("vestrane-cli: left alone, leads out of the firmware: ") << path << u'\n';
    }
    // An error that ended the run outranks the per-path failures. NotDeletedMessage's lines are
    // joined with "; " so the failure stays one line on stderr.
    if (!result.end.error.isEmpty()) throw Error(result.end.error);
    if (!result.Succeeded()) throw Error(NotDeletedMessage(HeldTexts(), result).replace(u'\n', QStringLiteral("; ")));
    return 0;
}

}  // namespace vestrane::cli
