#pragma once

#include "platform/ProgramFolder.h"

#include <QStringList>
#include <QTextStream>

namespace vestrane {

/// Exit statuses of the command line; scripts rely on them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

/// Runs one command line (without the program name) of `vestrane-cli`:
///   [--home DIR] COMMAND ARGS...
/// Results go to `out`, usage text and failures to `err`. `program` is the
/// executable's folder, which is also the program folder unless --home
/// names another.
int RunCli(const QStringList& arguments, QTextStream& out, QTextStream& err, const ProgramFolder& program);

}  // namespace vestrane
