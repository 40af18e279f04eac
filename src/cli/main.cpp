#include "cli/Cli.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const int status = vestrane::RunCli(arguments, out, err, vestrane::ProgramFolder::OfExecutable());
    out.flush();
    err.flush();
    return status;
}
