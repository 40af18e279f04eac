// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/CommandSupport.h"

namespace vestrane::cli {

// One function per command: parse its arguments, call the engine, print
// the result, return the exit status. Failures throw Error (exit 1),
// command-line mistakes UsageError (exit 2).

int Detect(CommandContext& context, const QStringList& arguments);
int List(CommandContext& context, const QStringList& arguments);
int Calc(CommandContext& context, const QStringList& arguments);
int Delete(CommandContext& context, const QStringList& arguments);
int BackupCommand(CommandContext& context, const QStringList& arguments);
int RestoreCommand(CommandContext& context, const QStringList& arguments);
int CreateList(CommandContext& context, const QStringList& arguments);
int UserLists(CommandContext& context, const QStringList& arguments);
int Sizes(CommandContext& context, const QStringList& arguments);
int Verify(CommandContext& context, const QStringList& arguments);
int Packages(CommandContext& context, const QStringList& arguments);
int Apps(CommandContext& context, const QStringList& arguments);

}  // namespace vestrane::cli
