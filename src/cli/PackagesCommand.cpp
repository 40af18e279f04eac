// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cli.h"
#include "cli/Commands.h"
#include "engine/Applications.h"
#include "engine/HeldTexts.h"
#include "engine/Packages.h"
#include "engine/Removal.h"
#include "engine/UserLists.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/PathText.h"
#include "platform/RunFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace vestrane::cli {
namespace {

// Every megabyte figure of this command passes "." to FormatMegabytes, in the text and the JSON
// alike, the same argument Calc uses.
QString Megabytes(qint64 bytes) { return FormatMegabytes(bytes, QStringLiteral(".")); }

// One package as JSON: the stub path with native separators, the English name and vendor, the name
// in every language, and the size both as raw bytes and as megabyte text. `files` and `present` go
// out as they are, like the text listing's "N files  M present".
QJsonObject PackageJson(const FirmwarePackage& package) {
    QJsonArray names;
    for (const SisName& name : package.package.names)
        names.append(QJsonObject{{QStringLiteral("language"), name.language}, {QStringLiteral("name"), name.name}});
    return {{QStringLiteral("stub"), QDir::toNativeSeparators(package.stub)},
            {QStringLiteral("uid"), package.package.UidText()},
            {QStringLiteral("name"), package.package.EnglishName()},
            {QStringLiteral("names"), names},
            {QStringLiteral("vendor"), package.package.EnglishVendor()},
            {QStringLiteral("version"), package.package.VersionText()},
            {QStringLiteral("files"), package.files},
            {QStringLiteral("present"), package.present},
            {QStringLiteral("bytes"), package.bytes},
            {QStringLiteral("megabytes"), Megabytes(package.bytes)}};
}

// The one package `key` names among those read; Error when none or several.
const FirmwarePackage& OnePackage(const FirmwarePackages& read, const QString& firmware, const QString& key) {
    // FindPackages may match several packages for one key. The reference returned points into
    // `read.packages`, so `read` must outlive its use.
    const std::vector<const FirmwarePackage*> found = FindPackages(read.packages, key);
    if (found.size() == 1) return *found.front();
    if (found.empty()) {
        // When no install folder was found (`read.folder` empty), the message names
        // FIRMWARE/system/install instead.
        QString message =
            QStringLiteral("no package \"%1\" in %2")
                .arg(VisibleControls(key),
                     VisibleControls(QDir::toNativeSeparators(
                         read.folder.isEmpty() ? firmware + u'/' + QStringLiteral("system/install") : read.folder)));
        // Stubs refused as old format are left out of the count. For example, three problems of
        // which one is old-format add " (2 stubs could not be read)".
        const auto failed = std::count_if(read.problems.begin(), read.problems.end(),
                                          [](const PackageProblem& problem) { return !problem.oldFormat; });
        if (failed > 0) message += QStringLiteral(" (%1 stubs could not be read)").arg(failed);
        throw Error(message);
    }
    // Several matches are each named by UID and stub file name, so the user can retry with a key
    // that matches only one.
    QStringList named;
    for (const FirmwarePackage* package : found)
        named.append(package->package.UidText() + QStringLiteral(" in ") +
                     VisibleControls(QFileInfo(package->stub).fileName()));
    throw Error(QStringLiteral("\"%1\" names %2 packages (%3): give the UID or the stub's file name")
                    .arg(VisibleControls(key))
                    .arg(found.size())
                    .arg(named.join(QStringLiteral(", "))));
}

// The targets that name no file of the firmware, one line each on stderr:
// they are never taken as lines.
void NameSkippedTargets(CommandContext& context, const FirmwarePackage& package) {
    // Called after the package's output in both modes, so with --json the skipped targets appear
    // both in the document and on stderr.
    for (const SisSkippedTarget& skipped : package.package.skipped)
        context.err << QStringLiteral("vestrane-cli: ") << VisibleControls(QFileInfo(package.stub).fileName())
                    << QStringLiteral(": target ") << skipped.target << QStringLiteral(" left out: ") << skipped.reason
                    << u'\n';
}

// The same skipped targets NameSkippedTargets prints, as objects of target and reason, for the
// --files and --as-list documents.
QJsonArray SkippedJson(const FirmwarePackage& package) {
    QJsonArray skipped;
    for (const SisSkippedTarget& target : package.package.skipped)
        skipped.append(
            QJsonObject{{QStringLiteral("target"), target.target}, {QStringLiteral("reason"), target.reason}});
    return skipped;
}

// With --json the stub problems and unreadable folders go in the document as well. Packages prints
// them on stderr afterwards in either mode.
void PrintListing(CommandContext& context, const QString& firmware, const FirmwarePackages& read) {
    if (context.json) {
        QJsonArray packages;
        for (const FirmwarePackage& package : read.packages) packages.append(PackageJson(package));
        QJsonArray problems;
        for (const PackageProblem& problem : read.problems)
            problems.append(QJsonObject{{QStringLiteral("stub"), QDir::toNativeSeparators(problem.stub)},
                                        {QStringLiteral("reason"), problem.reason},
                                        {QStringLiteral("oldFormat"), problem.oldFormat}});
        PrintJson(context, {{QStringLiteral("firmware"), firmware},
                            {QStringLiteral("folder"), QDir::toNativeSeparators(read.folder)},
                            {QStringLiteral("packages"), packages},
                            {QStringLiteral("problems"), problems},
                            {QStringLiteral("unreadable"), QJsonArray::fromStringList(read.unreadable)}});
        return;
    }
    // One line per package: UID, name, version, vendor, the file and present counts, the megabytes
    // and the stub's file name, with two spaces between fields.
    for (const FirmwarePackage& package : read.packages) {
        const SisPackage& sis = package.package;
        context.out << sis.UidText() << QStringLiteral("  ") << VisibleControls(sis.EnglishName())
                    << QStringLiteral("  ") << sis.VersionText() << QStringLiteral("  ")
                    << VisibleControls(sis.EnglishVendor())
                    << QStringLiteral("  %1 files  %2 present  %3 MB  ")
                           .arg(package.files)
                           .arg(package.present)
                           .arg(Megabytes(package.bytes))
                    << VisibleControls(QFileInfo(package.stub).fileName()) << u'\n';
    }
}

// Each comparison's `package` pointer refers into the packages it was compared from. For each
// package there is one entry per list: how many of its files the list covers out of the package's
// count, then the lines it lacks, the lines it adds and the applications it splits.
void PrintComparison(CommandContext& context, const std::vector<PackageComparison>& comparisons) {
    if (context.json) {
        QJsonArray packages;
        for (const PackageComparison& comparison : comparisons) {
            QJsonArray lists;
            for (const ListOverlap& overlap : comparison.lists)
                lists.append(QJsonObject{{QStringLiteral("list"), overlap.list},
                                         {QStringLiteral("userList"), overlap.userList},
                                         {QStringLiteral("covered"), overlap.covered},
                                         {QStringLiteral("packageFiles"), overlap.packageFiles},
                                         {QStringLiteral("lacking"), QJsonArray::fromStringList(overlap.lacking)},
                                         {QStringLiteral("extra"), QJsonArray::fromStringList(overlap.extra)},
                                         {QStringLiteral("splitApps"), QJsonArray::fromStringList(overlap.splitApps)}});
            packages.append(QJsonObject{{QStringLiteral("uid"), comparison.package->package.UidText()},
                                        {QStringLiteral("name"), comparison.package->package.EnglishName()},
                                        {QStringLiteral("lists"), lists}});
        }
        PrintJson(context, {{QStringLiteral("comparisons"), packages}});
        return;
    }
    for (const PackageComparison& comparison : comparisons) {
        const SisPackage& sis = comparison.package->package;
        context.out << sis.UidText() << QStringLiteral("  ") << VisibleControls(sis.EnglishName())
                    << QStringLiteral(": %1 files\n").arg(comparison.package->files);
        // For example, a user list named mine covering 5 of a package's 8 files prints "  user
        // list mine: covers 5 of 8". Its lacks, not-in-the-package and splits lines follow,
        // indented further.
        for (const ListOverlap& overlap : comparison.lists) {
            context.out << QStringLiteral("  %1 %2: covers %3 of %4\n")
                               .arg(overlap.userList ? QStringLiteral("user list") : QStringLiteral("list"),
                                    VisibleControls(overlap.list))
                               .arg(overlap.covered)
                               .arg(overlap.packageFiles);
            for (const QString& line : overlap.lacking)
                context.out << QStringLiteral("    lacks ") << VisibleControls(line) << u'\n';
            for (const QString& line : overlap.extra)
                context.out << QStringLiteral("    not in the package ") << VisibleControls(line) << u'\n';
            for (const QString& app : overlap.splitApps)
                context.out << QStringLiteral("    splits ") << VisibleControls(app) << u'\n';
        }
    }
}

}  // namespace

// Runs in one of four modes: the listing by default, --files KEY, --as-list LISTNAME with the
// package as the second positional, or --compare. The whole command line is checked before the
// firmware folder is looked at.
int Packages(CommandContext& context, const QStringList& arguments) {
    const QString files = QStringLiteral("--files");
    const QString asList = QStringLiteral("--as-list");
    const QString compare = QStringLiteral("--compare");
    const ParsedArgs parsed = ParseArgs(arguments, {files, asList}, {compare});
    // For example, --files X together with --compare counts 2 and is a usage error. No mode flag
    // at all counts 0 and means the listing.
    const int modes = (parsed.Has(files) ? 1 : 0) + (parsed.Has(asList) ? 1 : 0) + (parsed.Has(compare) ? 1 : 0);
    if (modes > 1) throw UsageError{QStringLiteral("packages takes one of --files, --as-list and --compare")};
    // --as-list needs FIRMWARE and the package key; every other mode takes only FIRMWARE.
    const qsizetype wanted = parsed.Has(asList) ? 2 : 1;
    if (parsed.positional.size() != wanted)
        throw UsageError{parsed.Has(asList) ? QStringLiteral("packages --as-list LISTNAME takes FIRMWARE and a package")
                                            : QStringLiteral("packages takes one FIRMWARE folder")};
    const QString firmware = ExistingFirmware(context.program, parsed.positional.first());

    RealFileSystem fs;
    FirmwareLookup lookup(fs);
    // Every mode first reads all the stubs. Ctrl+C can stop this read (exit 130), and a read that
    // did not finish fails with its error before any output.
    const FirmwarePackages read =
        ReadFirmwarePackages(lookup, firmware, context.WorkFor(QStringLiteral("packages"), true));
    context.progress.Clear();
    if (read.end.cancelled) throw Cancelled{};
    if (!read.end.Completed()) throw Error(read.end.error);

    // In --files mode the package's lines go to stdout or into the document. The read's stub
    // problems and unreadable folders are not reported here, and the status is 0.
    if (parsed.Has(files)) {
        const FirmwarePackage& package = OnePackage(read, firmware, parsed.Value(files));
        if (context.json) {
            QJsonObject document = PackageJson(package);
            document.insert(QStringLiteral("lines"), QJsonArray::fromStringList(package.package.lines));
            document.insert(QStringLiteral("skipped"), SkippedJson(package));
            PrintJson(context, document);
        } else {
            for (const QString& line : package.package.lines) context.out << line << u'\n';
        }
        NameSkippedTargets(context, package);
        return kExitOk;
    }
    if (parsed.Has(asList)) {
        const FirmwarePackage& package = OnePackage(read, firmware, parsed.positional.at(1));
        // The program-folder lock is held from reading the package's lines until the function
        // returns, so it covers the save.
        const ProgramFolderLock lock(context.program);
        const PackageListLines lines = ListLinesOf(lookup, firmware, package.package);
        const CreatedList created =
            SaveUserList(fs, context.program, parsed.Value(asList), lines.lines, lines.languageLines);
        // PrintSavedList throws if the list was not saved, so the notes below follow only a saved
        // list.
        PrintSavedList(context, package.package.UidText(), created,
                       {{QStringLiteral("skipped"), SkippedJson(package)}});
        NameSkippedTargets(context, package);
        // Each pattern that matched many files gets its own warning, because the saved list holds
        // only the files matching it at this moment.
        for (const QString& pattern : lines.patterns)
            context.err << QStringLiteral("vestrane-cli: ") << pattern
                        << QStringLiteral(" names many files: the list holds those in the firmware now\n");
        return kExitOk;
    }
    // `apps` is only filled for --compare. In the listing it stays default-constructed, and its
    // problems loop below adds nothing.
    FirmwareApps apps;
    bool failed = false;
    if (parsed.Has(compare)) {
        // The registrations too: a list that names an application's
        // executable but not its registration, or the other way, splits it.
        apps = ReadFirmwareApps(lookup, firmware);
        // User lists that ComparePackages could not use are named after the comparison and make
        // the exit status 1.
        QStringList unusable;
        const std::vector<PackageComparison> comparisons = ComparePackages(
            context.program, lookup, firmware, read.packages, FindUserLists(fs, context.program), apps.apps, &unusable);
        PrintComparison(context, comparisons);
        for (const QString& list : unusable)
            context.err << QStringLiteral("vestrane-cli: user list left out of the comparison: ")
                        << VisibleControls(list) << u'\n';
        failed = !unusable.isEmpty();
    } else {
        PrintListing(context, firmware, read);
    }

    // The stubs that were not read come after what was, one line each.
    for (const PackageProblem& problem : read.problems) {
        context.err << QStringLiteral("vestrane-cli: ") << VisibleControls(QDir::toNativeSeparators(problem.stub))
                    << QStringLiteral(": ") << problem.reason << u'\n';
        // Old-format stubs are reported but do not fail the command; any other stub problem does.
        failed = failed || !problem.oldFormat;
    }
    for (const AppProblem& problem : apps.problems) {
        context.err << QStringLiteral("vestrane-cli: ") << QDir::toNativeSeparators(problem.file)
                    << QStringLiteral(": ") << problem.reason << u'\n';
        failed = true;
    }
    // Unreadable folders become one summary line and make the exit status 1.
    if (!read.unreadable.isEmpty()) {
        context.err << QStringLiteral("vestrane-cli: ") << UnreadableMessage(read.unreadable) << u'\n';
        failed = true;
    }
    // Exit 1 comes only after everything has been printed; the listing or comparison itself is
    // complete either way.
    return failed ? kExitFailure : kExitOk;
}

}  // namespace vestrane::cli
