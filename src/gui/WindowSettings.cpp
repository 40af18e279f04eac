// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/WindowSettings.h"

#include "engine/Settings.h"
#include "gui/CreateListDialog.h"
#include "gui/DeletionListWindow.h"
#include "gui/DonationWindow.h"
#include "gui/FirmwareFolderDialog.h"
#include "gui/Guard.h"
#include "gui/MainWindow.h"
#include "gui/Messages.h"
#include "gui/Session.h"
#include "gui/UserListsWindow.h"
#include "gui/Windows.h"
#include "platform/Error.h"
#include "platform/IniFile.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QTextDocument>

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

namespace {

const char kWholeText[] = "vestraneWholeText";

QString TextOf(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    return {};
}

void SetTextOf(QWidget* control, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
}

void FitWindowTexts(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) return;
    const int room = screen->availableGeometry().width();
    // Each round cuts the widest text by what the window is too wide, at
    // most by half, so a few rounds do; the bound only guards the loop.
    for (int round = 0; round < 64; ++round) {
        for (QWidget* child : window.findChildren<QWidget*>())
            if (!child->isWindow()) child->updateGeometry();
        if (QLayout* layout = window.layout()) layout->activate();
        const int need = std::max(window.minimumSizeHint().width(), window.minimumWidth());
        // The texts may have grown it before they were cut.
        const auto shrink = [&] {
            if (window.width() > room) window.resize(std::max(need, room), window.height());
        };
        if (need <= room) return shrink();
        // Only a text wider than a third of the screen is cut (a design that
        // does not fit a small screen keeps its words), to no less than a
        // sixth: six panels share the main window.
        const int longest = room / 3;
        const int shortest = room / 6;
        QWidget* widest = nullptr;
        int widestWidth = 0;
        for (QWidget* child : window.findChildren<QWidget*>()) {
            if (child->isWindow() || TextOf(child).isEmpty()) continue;
            const int width = child->fontMetrics().horizontalAdvance(TextOf(child));
            if (width > longest && width > widestWidth) {
                widest = child;
                widestWidth = width;
            }
        }
        if (widest == nullptr) return shrink();
        const QString shown = TextOf(widest);
        const QFontMetrics metrics = widest->fontMetrics();
        const int target = std::max(widestWidth - (need - room), shortest);
        QString whole = widest->property(kWholeText).toString();
        if (whole.isEmpty() || !shown.endsWith(QChar(0x2026))) whole = shown;
        widest->setProperty(kWholeText, whole);
        widest->setToolTip(Qt::mightBeRichText(whole) ? Qt::convertFromPlainText(whole) : whole);
        widest->setAccessibleName(whole);
        SetTextOf(widest, metrics.elidedText(whole, Qt::ElideRight, target));
    }
}

}  // namespace

void FitTextsToScreen(Windows& windows) {
    for (QWidget* window : std::initializer_list<QWidget*>{
             windows.mainWindow.get(), windows.firmwareFolderDialog.get(), windows.userListsWindow.get(),
             windows.donationWindow.get(), windows.createListDialog.get(), windows.deletionListWindow.get()})
        if (window != nullptr) FitWindowTexts(*window);
}

Settings FitToScreen(Settings settings, const QSize& available) {
    const auto fit = [](int& value, int most) { value = std::clamp(value, 0, std::max(most, 0)); };
    fit(settings.mainWindowWidth, available.width());
    fit(settings.userListsWidth, available.width());
    fit(settings.userListsHeight, available.height());
    for (int* width : {&settings.column1Width, &settings.column2Width, &settings.column3Width, &settings.column4Width,
                       &settings.commandPanelWidth, &settings.listPanelWidth})
        fit(*width, available.width());
    fit(settings.deletionListHeight, available.height());
    return settings;
}

Settings RestoreWindowSettings(Windows& windows, Settings settings) {
    MainWindow& main = *windows.mainWindow;
    // Sizes from another screen, or written by hand, must not put the
    // controls out of reach: nothing larger than this screen.
    if (const QScreen* screen = main.screen()) settings = FitToScreen(settings, screen->availableGeometry().size());

    // The panels share the main window's width, so it comes first.
    SetMainWidth(main, settings);
    windows.userListsWindow->resize(settings.userListsWidth, settings.userListsHeight);
    SetPanelWidths(main, settings);
    windows.session->setRemoveEmptyFolders(settings.removeEmptyFolders);
    windows.session->setCreateLanguagePack(settings.createLanguagePack);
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
    settings.removeEmptyFolders = windows.session->removeEmptyFolders();
    settings.createLanguagePack = windows.session->createLanguagePack();
    return settings;
}

bool SaveSettings(Windows& windows) {
    bool saved = false;
    Guarded(windows.mainWindow.get(), [&] {
        // One box for whatever went wrong: a value kept back and the write itself.
        QStringList problems;
        try {
            IniFile file(SettingsPath(windows.program));
            WriteSettings(file, CurrentSettings(windows), problems);
        } catch (const Error& error) {
            problems.prepend(error.Message());
        }
        if (!problems.isEmpty()) throw Error(problems.join(u'\n'));
        saved = true;
    });
    return saved;
}

}  // namespace vestrane
