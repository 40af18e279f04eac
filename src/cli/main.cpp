// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cli.h"

#include <QCoreApplication>

#include <sys/ioctl.h>
#include <unistd.h>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    // Drops the program's own name, so the command word comes first.
    arguments.removeFirst();
    vestrane::CliTerminal terminal;
    // Progress is shown only when stderr is a terminal. The terminal width is taken only when that
    // query succeeds with a nonzero column count; otherwise CliTerminal keeps its own value.
    terminal.progress = ::isatty(STDERR_FILENO) == 1;
    winsize size{};
    if (terminal.progress && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        terminal.columns = size.ws_col;
    terminal.interrupt = &vestrane::InstallInterruptHandler();
    const int status = vestrane::RunCli(arguments, out, err, vestrane::ProgramFolder::OfExecutable(), terminal);
    // Both streams are flushed before the status is returned, so buffered text reaches the
    // terminal first.
    out.flush();
    err.flush();
    return status;
}
