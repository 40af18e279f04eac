// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Translation.h"

#include "engine/Settings.h"
#include "gui/CreateListDialog.h"
#include "gui/DeletionListWindow.h"
#include "gui/DonationWindow.h"
#include "gui/FirmwareFolderDialog.h"
#include "gui/LanguageTable.h"
#include "gui/MainWindow.h"
#include "gui/QtTranslations.h"
#include "gui/Session.h"
#include "gui/UserListsWindow.h"
#include "gui/Windows.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace vestrane {
namespace {

void SetControlText(QWidget* control, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        memo->setPlainText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
}

}  // namespace

QWidget* FindControl(QWidget* window, const QString& name) {
    for (QObject* child : window->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || widget->isWindow()) continue;
        if (widget->objectName() == name) return widget;
        if (QWidget* found = FindControl(widget, name)) return found;
    }
    return nullptr;
}

void LoadLanguageNames(Windows& windows) {
    RealFileSystem fs;
    QComboBox* box = windows.mainWindow->languageComboBox;
    // Adding the first item selects it and changes the box's text; the
    // stored position decides the choice, so no change event may fire here.
    const QSignalBlocker blocker(box);
    const QString designText = box->currentText();
    const bool wasEmpty = box->count() == 0;
    box->addItems(FindLanguageNames(fs, windows.program));
    if (wasEmpty) {
        box->setCurrentIndex(-1);
        box->setEditText(designText);
    }
}

QString ChosenLanguageFile(const Windows& windows) {
    const QComboBox* box = windows.mainWindow->languageComboBox;
    const int index = box->currentIndex();
    return LanguageFilePath(windows.program, index >= 0 ? box->itemText(index) : QString());
}

void PreparePrompt(Windows& windows) {
    LoadLanguageNames(windows);

    Settings settings;
    ReadPromptSettings(IniFile(SettingsPath(windows.program)), settings);
    windows.firmwareFolderDialog->firmwareEdit->setText(settings.firmwarePath);
    QComboBox* box = windows.mainWindow->languageComboBox;
    if (settings.language >= 0 && settings.language < box->count()) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(settings.language);
    }

    const PromptTexts texts = ReadPromptTexts(IniFile(ChosenLanguageFile(windows)));
    windows.firmwareFolderDialog->promptLabel->setText(texts.label);
    windows.session->folderChooserTitle = texts.chooserTitle;
}

void ApplyLanguage(Windows& windows) {
    // Qt's own texts (standard buttons, the folder chooser) follow the file's language.
    const QComboBox* box = windows.mainWindow->languageComboBox;
    LoadQtTranslations(box->currentIndex() >= 0 ? box->itemText(box->currentIndex()) : QString());
    QWidget* const byNumber[] = {nullptr,
                                 windows.mainWindow.get(),
                                 windows.firmwareFolderDialog.get(),
                                 windows.userListsWindow.get(),
                                 windows.donationWindow.get(),
                                 windows.createListDialog.get(),
                                 windows.deletionListWindow.get()};
    const IniFile file(ChosenLanguageFile(windows));
    WalkLanguagePass(file, windows.session->texts, [&](const LanguageRead& row, const QString& value) {
        QWidget* window = byNumber[row.form];
        if (window == nullptr) return;  // not created yet
        switch (row.target) {
            case LanguageTarget::Text: SetControlText(FindControl(window, row.object.toString()), value); break;
            case LanguageTarget::Hint:
                if (QWidget* control = FindControl(window, row.object.toString())) {
                    // A picture button's hint is also what a screen reader says for it.
                    control->setToolTip(value);
                    control->setAccessibleName(value);
                }
                break;
            case LanguageTarget::Caption: window->setWindowTitle(value); break;
            case LanguageTarget::ListState: {
                const auto count = static_cast<qsizetype>(windows.session->deletionEntries().size());
                SetControlText(FindControl(window, row.object.toString()),
                               ListStateWord(windows.session->texts, count));
                break;
            }
            case LanguageTarget::ChooserTitle: break;
        }
    });
    windows.mainWindow->retranslateHints();
    // The deletion list is announced by its window's caption.
    if (windows.deletionListWindow)
        windows.deletionListWindow->listView->setAccessibleName(windows.deletionListWindow->windowTitle());
    // The package window's texts are read apart from the pass (PackageReads).
    if (windows.userListsWindow) windows.userListsWindow->setPackageTexts(PackageTexts::read(file));
}

}  // namespace vestrane
