// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Forms.h"
#include "app/TForm1.h"
#include "platform/ProgramFolder.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Vestrane"));
    // The main window's close ends the program; hidden tool windows never
    // keep it alive.
    application.setQuitOnLastWindowClosed(false);
    const vestrane::ProgramFolder program = vestrane::ProgramFolder::OfExecutable();
    vestrane::Forms forms(program);
    forms.Start(QApplication::arguments());
    return QApplication::exec();
}
