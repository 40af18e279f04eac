// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cli.h"
#include "cli/Commands.h"
#include "engine/Applications.h"
#include "engine/HeldTexts.h"
#include "engine/Packages.h"
#include "engine/UserLists.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/RunFolder.h"

#include <QDir>
#include <QJsonArray>

namespace vestrane::cli {
namespace {

// The one application `key` names; Error when none or several.
const RegisteredApp& OneApp(const FirmwareApps& read, const QString& firmware, const QString& key) {
    // More than one match is possible, so the count decides: exactly one match is returned. With
    // none, the error also says how many registration files failed to read, since the application
    // may be among them. With several, the error lists their UIDs so the user can name one.
    const std::vector<const RegisteredApp*> found = FindApps(read.apps, key);
    if (found.size() == 1) return *found.front();
    if (found.empty()) {
        QString message =
            QStringLiteral("no registered application \"%1\" in %2").arg(key, QDir::toNativeSeparators(firmware));
        if (!read.problems.empty())
            message += QStringLiteral(" (%1 registration files could not be read)").arg(read.problems.size());
        throw Error(message);
    }
    QStringList uids;
    for (const RegisteredApp* app : found) uids.append(app->registration.UidText());
    throw Error(QStringLiteral("\"%1\" names %2 applications (%3): give the UID")
                    .arg(key)
                    .arg(found.size())
                    .arg(uids.join(QStringLiteral(", "))));
}

void PrintListing(CommandContext& context, const FirmwareApps& read) {
    // In JSON mode each application becomes one object carrying its lists and packages as arrays.
    // In text mode each application becomes one line.
    if (context.json) {
        QJsonArray applications;
        for (const RegisteredApp& app : read.apps)
            applications.append(QJsonObject{{QStringLiteral("uid"), app.registration.UidText()},
                                            {QStringLiteral("caption"), app.caption},
                                            {QStringLiteral("executable"), app.ExecutableLine()},
                                            {QStringLiteral("registration"), app.registrationLine},
                                            {QStringLiteral("present"), app.executablePresent},
                                            {QStringLiteral("lists"), QJsonArray::fromStringList(app.lists)},
                                            {QStringLiteral("packages"), QJsonArray::fromStringList(app.packages)}});
        PrintJson(context, {{QStringLiteral("applications"), applications}});
        return;
    }
    for (const RegisteredApp& app : read.apps) {
        // User and catalogue lists come first, then each package prefixed "package ". An empty
        // result prints "none".
        QStringList covering = app.lists;
        for (const QString& package : app.packages) covering.append(QStringLiteral("package ") + package);
        context.out << app.registration.UidText() << QStringLiteral("  ") << app.caption << QStringLiteral("  ")
                    << app.ExecutableLine()
                    << (app.executablePresent ? QStringLiteral("  present") : QStringLiteral("  missing"))
                    << QStringLiteral("  covered by: ")
                    << (covering.isEmpty() ? QStringLiteral("none") : covering.join(QStringLiteral(", "))) << u'\n';
    }
}

}  // namespace

// Has three modes: list every application, --files to print one application's files, or --as-list
// to save them as a user list. --files carries the application as its value. --as-list carries the
// list name, and the application is the second positional argument. For example, "apps FW
// --as-list Mine 0x2000A14C" gives the positionals FW and 0x2000A14C, with Mine as the value.
int Apps(CommandContext& context, const QStringList& arguments) {
    const QString files = QStringLiteral("--files");
    const QString asList = QStringLiteral("--as-list");
    const ParsedArgs parsed = ParseArgs(arguments, {files, asList});
    // The two options exclude each other, because each chooses where the application key comes
    // from.
    if (parsed.Has(files) && parsed.Has(asList))
        throw UsageError{QStringLiteral("apps takes one of --files and --as-list")};
    // One positional (FIRMWARE) normally, or two when --as-list also takes the application.
    const qsizetype wanted = parsed.Has(asList) ? 2 : 1;
    if (parsed.positional.size() != wanted)
        throw UsageError{parsed.Has(asList)
                             ? QStringLiteral("apps --as-list LISTNAME takes FIRMWARE and an application")
                             : QStringLiteral("apps takes one FIRMWARE folder")};
    const QString firmware = ExistingFirmware(context.program, parsed.positional.first());

    RealFileSystem fs;
    FirmwareLookup lookup(fs);
    FirmwareApps read = ReadFirmwareApps(lookup, firmware);

    if (parsed.Has(files) || parsed.Has(asList)) {
        const RegisteredApp& app =
            OneApp(read, firmware, parsed.Has(files) ? parsed.Value(files) : parsed.positional.at(1));
        if (parsed.Has(files)) {
            const AppListLines lines = AppFiles(lookup, firmware, app);
            if (context.json) {
                PrintJson(context,
                          {{QStringLiteral("uid"), app.registration.UidText()},
                           {QStringLiteral("lines"), QJsonArray::fromStringList(lines.lines)},
                           {QStringLiteral("languageLines"), QJsonArray::fromStringList(lines.languageLines)}});
            } else {
                for (const QString& line : lines.lines) context.out << line << u'\n';
                for (const QString& line : lines.languageLines)
                    context.out << line << QStringLiteral("  (language line)\n");
            }
            return kExitOk;
        }
        // The program folder is locked only for saving, and it stays locked while the lines are
        // read and the list is written.
        const ProgramFolderLock lock(context.program);
        const AppListLines lines = AppFiles(lookup, firmware, app);
        const CreatedList created =
            SaveUserList(fs, context.program, parsed.Value(asList), lines.lines, lines.languageLines);
        PrintSavedList(context, app.registration.UidText(), created);
        return kExitOk;
    }

    // The listing needs every package stub read first, with progress shown. A cancelled read ends
    // as Cancelled, and any other incomplete read ends as an Error, before anything is printed.
    const FirmwarePackages packages =
        ReadFirmwarePackages(lookup, firmware, context.WorkFor(QStringLiteral("apps"), true));
    context.progress.Clear();
    if (packages.end.cancelled) throw Cancelled{};
    if (!packages.end.Completed()) throw Error(packages.end.error);
    // Fills in, for each application, the lists and packages that name it, which PrintListing then
    // shows.
    CoverApps(context.program, lookup, firmware, packages.packages, FindUserLists(fs, context.program), read.apps);
    PrintListing(context, read);

    // The files that were not read come after what was, one line each.
    for (const AppProblem& problem : read.problems)
        context.err << QStringLiteral("vestrane-cli: ") << QDir::toNativeSeparators(problem.file)
                    << QStringLiteral(": ") << problem.reason << u'\n';
    const QStringList unreadable = lookup.Unreadable();
    if (!unreadable.isEmpty())
        context.err << QStringLiteral("vestrane-cli: ") << UnreadableMessage(unreadable) << u'\n';
    // The listing is still printed, but the status is a failure when any registration file or
    // firmware file could not be read.
    return read.problems.empty() && unreadable.isEmpty() ? kExitOk : kExitFailure;
}

}  // namespace vestrane::cli
