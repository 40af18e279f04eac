// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Translation.h"

#include "engine/Language.h"
#include "engine/Settings.h"
#include "gui/FirmwareFolderDialog.h"
#include "gui/MainWindow.h"
#include "gui/Messages.h"
#include "gui/QtTranslations.h"
#include "gui/Session.h"
#include "gui/Texts.h"
#include "gui/Windows.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace vestrane {

void LoadLanguageNames(Windows& windows) {
    FileSystem& fs = windows.session->disk();
    QComboBox* box = windows.mainWindow->languageComboBox;
    // Adding the first item selects it and changes the box's text; the
    // stored position decides the choice, so no change event may fire here.
    const QSignalBlocker blocker(box);
    // The design text is taken before any item is added, since adding the first item to an empty
    // box replaces it.
    const QString designText = box->currentText();
    const bool wasEmpty = box->count() == 0;
    box->addItems(FindLanguageNames(fs, windows.program));
    // Only a first fill is reset: the box then has no choice (index -1) and shows its design text
    // until PreparePrompt applies the stored position. A box that already held items keeps its
    // current choice.
    if (wasEmpty) {
        box->setCurrentIndex(-1);
        box->setEditText(designText);
    }
}

QString ChosenLanguageFile(const Windows& windows) {
    const QComboBox* box = windows.mainWindow->languageComboBox;
    const int index = box->currentIndex();
    // With no item chosen (index -1, as a first fill leaves the box), an empty name goes to
    // LanguageFilePath.
    return LanguageFilePath(windows.program, index >= 0 ? box->itemText(index) : QString());
}

void PreparePrompt(Windows& windows, const Settings& stored) {
    // The names must be in the box before the stored position is checked against its count.
    LoadLanguageNames(windows);
    windows.firmwareFolderDialog->firmwareEdit->setText(stored.firmwarePath);
    QComboBox* box = windows.mainWindow->languageComboBox;
    // A stored position of -1, or one past the last item (say 5 with three files), leaves the box
    // as LoadLanguageNames left it.
    if (stored.language >= 0 && stored.language < box->count()) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(stored.language);
    }
}

void SetPromptTexts(Windows& windows, const IniFile& language) {
    const Texts texts{language};
    windows.firmwareFolderDialog->promptLabel->setText(texts.text(key::enterThePathToTheFirmware));
    windows.firmwareFolderDialog->firmwareEdit->setToolTip(texts.text(key::promptKeys));
    windows.firmwareFolderDialog->browseButton->setAccessibleName(texts.text(key::browse));
    // The chooser's title is held in the session rather than set on a widget.
    windows.session->folderChooserTitle = texts.text(key::chooserTitle);
}

IniFile ReadChosenLanguage(Windows& windows) {
    IniFile language(ChosenLanguageFile(windows));
    // An unread file is still returned, so the caller goes on with the defaults.
    if (!language.Problem().isEmpty())
        Messages::Error(windows.mainWindow.get(),
                        QStringLiteral("The language file was not read: ") + language.Problem());
    return language;
}

void ApplyLanguage(Windows& windows, IniFile language) {
    // Qt's own texts (standard buttons, the folder chooser) follow the file's language.
    const QComboBox* box = windows.mainWindow->languageComboBox;
    // Qt's translations are chosen by the item's text; with no item chosen, an empty name is
    // passed.
    LoadQtTranslations(box->currentIndex() >= 0 ? box->itemText(box->currentIndex()) : QString());
    // The message texts first: the windows show some of them as they retranslate.
    windows.session->texts = ReadHeldTexts(language);
    Texts::Apply(std::move(language));
}

}  // namespace vestrane
