// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ProgramFolder.h"

#include <QStringList>
#include <QTextStream>

#include <atomic>

namespace vestrane {

/// Exit statuses of the command line; scripts rely on them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
/// Stopped by Ctrl+C, as a shell reports a command ended by SIGINT.
inline constexpr int kExitCancelled = 130;

/// What the command line knows of the terminal it runs in.
struct CliTerminal {
    bool progress = false;  ///< show a progress line on `err` (stderr is a terminal)
    int columns = 80;       ///< the terminal's width
    /// Set when the user asked to stop (Ctrl+C); commands that can stop do.
    const std::atomic<bool>* interrupt = nullptr;
};

/// Runs one command line (without the program name) of `vestrane-cli`:
///   [--home DIR] COMMAND ARGS...
/// Results go to `out`, usage text and failures to `err`. `program` is the
/// executable's folder, which is also the program folder unless --home
/// names another. A command stopped through `terminal.interrupt` says
/// "cancelled" on `err` and returns kExitCancelled.
int RunCli(const QStringList& arguments, QTextStream& out, QTextStream& err, const ProgramFolder& program,
           const CliTerminal& terminal = {});

/// Makes SIGINT (Ctrl+C) set the returned flag instead of ending the
/// process, so long work can stop between items and clean up. The handler
/// only stores to a lock-free atomic and restores the default action, so a
/// second Ctrl+C ends the process at once.
const std::atomic<bool>& InstallInterruptHandler();

}  // namespace vestrane
