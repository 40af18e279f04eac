// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Windows.h"

#include "engine/Settings.h"
#include "gui/CreateListDialog.h"
#include "gui/DeletionListWindow.h"
#include "gui/DonationWindow.h"
#include "gui/FirmwareFolderDialog.h"
#include "gui/FocusReturn.h"
#include "gui/Guard.h"
#include "gui/MainWindow.h"
#include "gui/Messages.h"
#include "gui/Session.h"
#include "gui/Translation.h"
#include "gui/UserListsWindow.h"
#include "gui/WindowSettings.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QLabel>
#include <QRect>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>

namespace vestrane {
namespace {

void ShowTool(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

Windows::Windows(const ProgramFolder& programFolder, const QString& executableFolder, FileSystem* disk)
    : program(programFolder), session(std::make_unique<Session>(programFolder, executableFolder, disk)) {
    // config.ini is read once, here; the close writes it once.
    const IniFile settingsFile(SettingsPath(program));
    Settings stored;
    ReadPromptSettings(settingsFile, stored);
    ReadWindowSettings(settingsFile, stored);
    // The start-up, in its fixed order.
    mainWindow = std::make_unique<MainWindow>(*session);
    session->runner().SetOwner(mainWindow.get());
    // The prompt's creation: the language files, the stored firmware path and
    // language, and the prompt's texts in that language.
    firmwareFolderDialog = std::make_unique<FirmwareFolderDialog>(*session);
    PreparePrompt(*this, stored);
    // My applications lists the user lists.
    userListsWindow = std::make_unique<UserListsWindow>(*session, mainWindow.get());
    userListsWindow->loadUserLists();
    donationWindow = std::make_unique<DonationWindow>();
    donationWindow->fillAccounts();
    createListDialog = std::make_unique<CreateListDialog>(*session, mainWindow.get());
    // Once every window exists: the stored sizes and options, the language
    // pass, then the sizes again for the translated texts.
    deletionListWindow = std::make_unique<DeletionListWindow>(*session, mainWindow.get());
    // What the labels show (names, paths, a language file's texts) is never markup.
    for (QWidget* window :
         std::initializer_list<QWidget*>{mainWindow.get(), firmwareFolderDialog.get(), userListsWindow.get(),
                                         donationWindow.get(), createListDialog.get(), deletionListWindow.get()})
        for (QLabel* label : window->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    // A config.ini that is there but was not read (a named pipe, a link to a
    // device, too large) is told once every window exists.
    if (!settingsFile.Problem().isEmpty())
        Messages::Error(mainWindow.get(), QStringLiteral("The settings were not read: %1").arg(settingsFile.Problem()));
    const Settings restored = RestoreWindowSettings(*this, stored);
    // The chosen language's file, read once for the prompt and the windows.
    IniFile language = ReadChosenLanguage(*this);
    SetPromptTexts(*this, language);
    ApplyLanguage(*this, std::move(language));
    FitTextsToScreen(*this);
    FitMainWindowSizes(*this, restored);

    MainWindow* main = mainWindow.get();
    QObject::connect(main, &MainWindow::userListsRequested, main, [this] { ShowTool(userListsWindow.get()); });
    QObject::connect(main, &MainWindow::deletionListRequested, main, [this] { ShowTool(deletionListWindow.get()); });
    QObject::connect(main, &MainWindow::createListRequested, main, [this] {
        const FocusReturn focus(mainWindow.get());
        createListDialog->exec();
    });
    QObject::connect(main, &MainWindow::donationRequested, main, [this] {
        const FocusReturn focus(mainWindow.get());
        donationWindow->exec();
    });
    // Every change of the language box's text, picked or typed. Refused
    // while a command runs: the box goes back to the language shown.
    QObject::connect(main->languageComboBox, &QComboBox::currentTextChanged, main,
                     [this, shownIndex = main->languageComboBox->currentIndex(),
                      shownText = main->languageComboBox->currentText()]() mutable {
                         QComboBox* box = mainWindow->languageComboBox;
                         if (session->runner().Running()) {
                             Guarded(mainWindow.get(), [this] { session->requireIdle(); });
                             const QSignalBlocker blocker(box);
                             box->setCurrentIndex(shownIndex);
                             box->setEditText(shownText);
                             return;
                         }
                         shownIndex = box->currentIndex();
                         shownText = box->currentText();
                         ApplyLanguage(*this, ReadChosenLanguage(*this));
                         FitTextsToScreen(*this);
                     });
    // A settings file that cannot be written is reported; the close goes on.
    QObject::connect(main, &MainWindow::closing, main, [this] { SaveSettings(*this); });
}

Windows::~Windows() = default;

void CentreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) return;
    const QRect available = screen->availableGeometry();
    const QSize size = window.frameGeometry().size();
    // A window larger than the screen keeps its top-left corner on it.
    window.move(std::max(available.left(), available.left() + (available.width() - size.width()) / 2),
                std::max(available.top(), available.top() + (available.height() - size.height()) / 2));
}

void Windows::start(const QStringList& arguments) {
    MainWindow* main = mainWindow.get();
    Guarded(main, [&] {
        // The firmware folder from the second argument (one trailing
        // backslash, then one trailing "/" removed) and detection, or the
        // prompt when there is none.
        const QString argument = arguments.value(2);
        if (!argument.isEmpty()) {
            session->setFirmwareFolder(MainWindow::firmwareFromArgument(argument));
            main->detectApplications();
        } else {
            firmwareFolderDialog->exec();
        }
    });
    // No position is stored, so the first show centres the window; the
    // height is the design height and the width the stored one by now.
    CentreOnScreen(*main);
    main->show();
}

}  // namespace vestrane
