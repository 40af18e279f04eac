// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ProgramFolder.h"

#include <QStringList>

#include <memory>

class QWidget;

namespace vestrane {

class MainWindow;
class FirmwareFolderDialog;
class UserListsWindow;
class DonationWindow;
class CreateListDialog;
class DeletionListWindow;
class Session;
class FileSystem;

/// Moves `window` so that it stands in the middle of the free area of the
/// screen it is on (the primary screen before its first show).
void CentreOnScreen(QWidget& window);

/// The session and the six windows of the program, one each, created in the
/// start-up order (main window, firmware folder prompt, My applications,
/// donation, list creation, deletion list viewer), each with its creation
/// step, and kept until the program ends. The windows share state through the
/// session only; what opens which window is wired here.
class Windows {
public:
    /// `program`: where the data folders lie; `executables`: where
    /// vestrane-rar lies (the same folder outside tests); `disk`: the
    /// session's file system (the real disk when null).
    explicit Windows(const ProgramFolder& program, const QString& executables = QString(), FileSystem* disk = nullptr);
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    /// The first show: takes the firmware folder from the second argument
    /// (or asks for it with the prompt), then shows the main window.
    void start(const QStringList& arguments);

    const ProgramFolder program;
    const std::unique_ptr<Session> session;

    // Declared in creation order; destroyed in reverse, children first.
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<FirmwareFolderDialog> firmwareFolderDialog;
    std::unique_ptr<UserListsWindow> userListsWindow;
    std::unique_ptr<DonationWindow> donationWindow;
    std::unique_ptr<CreateListDialog> createListDialog;
    std::unique_ptr<DeletionListWindow> deletionListWindow;
};

}  // namespace vestrane
