// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ProgressLine.h"
#include "engine/Assembly.h"
#include "engine/UserLists.h"
#include "engine/Work.h"
#include "platform/ProgramFolder.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <vector>

namespace vestrane::cli {

/// A mistake in the command line: exit status 2 with the usage text.
struct UsageError {
    QString message;
};

/// The arguments of one command: positionals, options with values, flags.
struct ParsedArgs {
    QStringList positional;
    QHash<QString, QString> values;
    QSet<QString> flags;

    QString Value(const QString& option) const { return values.value(option); }
    bool Has(const QString& option) const { return values.contains(option) || flags.contains(option); }
};

/// Splits a command's arguments; throws UsageError for an unknown option or
/// an option without its value.
ParsedArgs ParseArgs(const QStringList& arguments, const QSet<QString>& valueOptions,
                     const QSet<QString>& flagOptions = {});

/// The firmware folder as the program keeps it: absolute, without a
/// trailing separator. Throws UsageError for an empty text.
QString FirmwareArgument(const QString& text);

/// A command stopped on request: status 130 with "cancelled" on stderr.
struct Cancelled {};

/// One line for firmware folders that could not be read: how many, and the
/// first few with their reasons.
QString UnreadableMessage(const QStringList& unreadable, int shown = 3);

/// FirmwareArgument for commands that need the folder to be there: throws
/// Error "<path>: no such folder" (or "not a folder") otherwise, and for a
/// folder RequireUsableFirmware refuses.
QString ExistingFirmware(const ProgramFolder& program, const QString& text);

struct CommandContext {
    QTextStream& out;
    QTextStream& err;
    const ProgramFolder& program;      ///< the data folders (--home or the executable's folder)
    const ProgramFolder& executables;  ///< where vestrane-cli and vestrane-rar lie
    ProgressLine& progress;
    const std::atomic<bool>* interrupt = nullptr;  ///< Ctrl+C
    bool json = false;                             ///< --json: one JSON document on `out` instead of the text

    /// The Work for one long operation: its steps go to the progress line
    /// under `title`; only a `cancellable` one hears Ctrl+C.
    Work WorkFor(const QString& title, bool cancellable) const {
        ProgressLine* line = &progress;
        return Work([line, title](const WorkStep& step) { line->Show(title, step); },
                    cancellable ? interrupt : nullptr);
    }
};

/// Prints one JSON document on `context.out` (for --json).
void PrintJson(const CommandContext& context, const QJsonObject& document);

/// What --apps and --user-lists ask for.
struct SelectionRequest {
    Selection selection;    ///< the applications named, and the user lists in the order given
    bool detected = false;  ///< --apps detected: the boxes detection ticks, once the folder is known
};

/// The ticks named by --apps (list base names separated by commas, matched
/// without regard to case; "all"; or "detected") and the user lists named by
/// --user-lists; --apps may be left out when --user-lists is given. Throws
/// UsageError for an unknown base name or an impossible list name. Looks at
/// no folder, so that a bad command line is a usage error whatever FIRMWARE
/// is: commands call it before they look at the firmware folder.
SelectionRequest SelectionArguments(const ParsedArgs& parsed);

/// The request's selection, with the boxes detection ticks on `firmware`
/// for "detected". Throws Error when detection fails.
Selection ResolveSelection(const SelectionRequest& request, const CommandContext& context, const QString& firmware);

/// Names on stderr the packages of the firmware that a Delete of
/// `deletionList` would leave with part of their files (calc and sizes say
/// it beside their figures). Throws Error when a stub folder cannot be read.
void MentionBrokenPackages(CommandContext& context, const std::vector<ListEntry>& deletionList);

/// What --as-list saved: the list and its language list with their line
/// counts, or with --json one document holding them, `uid` and `extra`.
/// Throws Error when the list was not saved.
void PrintSavedList(CommandContext& context, const QString& uid, const CreatedList& created,
                    const QJsonObject& extra = {});

}  // namespace vestrane::cli
