// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/WindowSettings.h"

#include "engine/Settings.h"
#include "gui/CreateListDialog.h"
#include "gui/DeletionListWindow.h"
#include "gui/Guard.h"
#include "gui/MainWindow.h"
#include "gui/UserListsWindow.h"
#include "gui/Windows.h"
#include "platform/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QSplitter>

#include <algorithm>

namespace vestrane {

namespace {

void SetMainWidth(MainWindow& main, const Settings& settings) {
    // A window not shown yet does not hear that its texts changed: make its
    // layout measure them again before the width is checked against them.
    for (QWidget* child : main.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow()) child->updateGeometry();
    if (QLayout* layout = main.layout()) layout->activate();
    main.resize(settings.mainWindowWidth, main.height());
    if (QLayout* layout = main.layout()) layout->activate();
}

void SetPanelWidths(MainWindow& main, const Settings& settings) {
    // The list panel takes what the others leave; its stored width only fills the list.
    QList<int> widths{settings.column1Width,
                      settings.column2Width,
                      settings.column3Width,
                      settings.column4Width,
                      std::max(settings.commandPanelWidth, kCommandPanelMinimumWidth),
                      settings.listPanelWidth};
    const int others = widths[0] + widths[1] + widths[2] + widths[3] + widths[4];
    const int handles = main.panelSplitter->handleWidth() * 5;
    widths[5] = std::max(main.panelSplitter->width() - others - handles, main.listPanel->minimumWidth());
    main.panelSplitter->setSizes(widths);
}

}  // namespace

Settings RestoreWindowSettings(Windows& windows) {
    Settings settings;
    ReadWindowSettings(IniFile(SettingsPath(windows.program)), settings);
    MainWindow& main = *windows.mainWindow;

    // The panels share the main window's width, so it comes first.
    SetMainWidth(main, settings);
    windows.userListsWindow->resize(settings.userListsWidth, settings.userListsHeight);
    SetPanelWidths(main, settings);
    main.removeEmptyFoldersCheckBox->setChecked(settings.removeEmptyFolders);
    windows.createListDialog->languagePackCheckBox->setChecked(settings.createLanguagePack);
    windows.deletionListWindow->resize(windows.deletionListWindow->width(), settings.deletionListHeight);
    return settings;
}

void FitMainWindowSizes(Windows& windows, const Settings& settings) {
    SetMainWidth(*windows.mainWindow, settings);
    SetPanelWidths(*windows.mainWindow, settings);
}

Settings CurrentSettings(const Windows& windows) {
    const MainWindow& main = *windows.mainWindow;
    Settings settings;
    settings.firmwarePath = main.firmwareEdit->text();
    settings.language = main.languageComboBox->currentIndex();
    settings.mainWindowWidth = main.width();
    settings.userListsWidth = windows.userListsWindow->width();
    settings.userListsHeight = windows.userListsWindow->height();
    settings.column1Width = main.columnPanels[0]->width();
    settings.column2Width = main.columnPanels[1]->width();
    settings.column3Width = main.columnPanels[2]->width();
    settings.column4Width = main.columnPanels[3]->width();
    settings.commandPanelWidth = main.commandPanel->width();
    settings.listPanelWidth = main.listPanel->width();
    settings.deletionListHeight = windows.deletionListWindow->height();
    settings.removeEmptyFolders = main.removeEmptyFoldersCheckBox->isChecked();
    settings.createLanguagePack = windows.createListDialog->languagePackCheckBox->isChecked();
    return settings;
}

bool SaveSettings(Windows& windows) {
    bool saved = false;
    Guarded(windows.mainWindow.get(), [&] {
        IniFile file(SettingsPath(windows.program));
        WriteSettings(file, CurrentSettings(windows));
        saved = true;
    });
    return saved;
}

}  // namespace vestrane
