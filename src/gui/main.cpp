// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/MainWindow.h"
#include "gui/Windows.h"
#include "platform/ProgramFolder.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Vestrane"));
    // The main window's close ends the program; hidden tool windows never
    // keep it alive.
    application.setQuitOnLastWindowClosed(false);
    const vestrane::ProgramFolder program = vestrane::ProgramFolder::OfExecutable();
    vestrane::Windows windows(program);
    windows.start(QApplication::arguments());
    return QApplication::exec();
}
