// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/CommandLine.h"
#include "gui/MainWindow.h"
#include "gui/Windows.h"
#include "platform/ProgramFolder.h"
#include "platform/VersionText.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    // Answered before any window system is needed.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vestrane %s\n%s", VESTRANE_VERSION, vestrane::kLicenseNotice);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        // The folder being the second argument surprises: say it first.
        std::printf(
            "Usage: vestrane [QT-OPTIONS] [UNUSED FIRMWARE] [-- ...]\n"
            "       vestrane --version | --help\n"
            "Opens the window on the firmware folder FIRMWARE, the second argument.\n"
            "The first argument is required and ignored: \"vestrane FIRMWARE\" alone,\n"
            "like \"vestrane\", asks for the folder in an empty box. Qt takes its own\n"
            "options (-reverse, -style ...) only before \"--\", so\n"
            "\"vestrane unused -- -reverse\" opens the folder named \"-reverse\".\n");
        return 0;
    }
    // Qt takes its own options (-reverse, -style...) only before "--".
    const vestrane::CommandLine line = vestrane::SplitAtDashes(argc, argv);
    int qtArgc = line.qtArgc;
    QApplication application(qtArgc, argv);
    application.setApplicationName(QStringLiteral("Vestrane"));
    // The main window's close ends the program; hidden tool windows never
    // keep it alive.
    application.setQuitOnLastWindowClosed(false);
    const vestrane::ProgramFolder program = vestrane::ProgramFolder::OfExecutable();
    vestrane::Windows windows(program);
    windows.start(vestrane::WindowArguments(QApplication::arguments(), line));
    return QApplication::exec();
}
