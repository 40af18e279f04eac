// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Windows.h"

#include "gui/CreateListDialog.h"
#include "gui/DeletionListWindow.h"
#include "gui/DonationWindow.h"
#include "gui/FirmwareFolderDialog.h"
#include "gui/MainWindow.h"
#include "gui/UserListsWindow.h"

namespace vestrane {

Windows::Windows(const ProgramFolder& programFolder, const QString& executableFolder)
    : program(programFolder), executables(executableFolder.isEmpty() ? programFolder.ProgramPath() : executableFolder) {
    mainWindow = std::make_unique<MainWindow>(*this);
    firmwareFolderDialog = std::make_unique<FirmwareFolderDialog>(*this);
    firmwareFolderDialog->startUp();
    userListsWindow = std::make_unique<UserListsWindow>(*this);
    userListsWindow->startUp();
    donationWindow = std::make_unique<DonationWindow>(*this);
    donationWindow->fillAccounts();
    createListDialog = std::make_unique<CreateListDialog>(*this);
    deletionListWindow = std::make_unique<DeletionListWindow>(*this);
    deletionListWindow->startUp();
}

Windows::~Windows() = default;

void Windows::start(const QStringList& arguments) {
    mainWindow->start(arguments);
    mainWindow->show();
}

}  // namespace vestrane
