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
