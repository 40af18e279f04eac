// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/Cli.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace vestrane::test {

/// What one command line printed and returned.
struct CliRun {
    int status;
    QString out;
    QString err;

    QStringList Lines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
};

/// Runs vestrane-cli in process, as the executable in `programFolder` would run.
inline CliRun RunCommandIn(const QString& programFolder, const QStringList& arguments) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int status = RunCli(arguments, outStream, errStream, ProgramFolder(programFolder));
    outStream.flush();
    errStream.flush();
    return {status, out, err};
}

/// Runs vestrane-cli in process, as the executable in the build's program
/// folder would run.
inline CliRun RunCommand(const QStringList& arguments) {
    return RunCommandIn(QStringLiteral(VESTRANE_PROGRAM_DIR), arguments);
}

/// The same with the data folders taken from `home`.
inline CliRun RunCommandAt(const QString& home, QStringList arguments) {
    arguments.prepend(home);
    arguments.prepend(QStringLiteral("--home"));
    return RunCommand(arguments);
}

}  // namespace vestrane::test
