// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Translation.h"

#include "app/Forms.h"
#include "app/TForm1.h"
#include "dialogs/TForm2.h"
#include "dialogs/TForm4.h"
#include "dialogs/TForm6.h"
#include "engine/Language.h"
#include "engine/Settings.h"
#include "lists/TForm3.h"
#include "lists/TForm5.h"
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

// Picks the setter by widget kind, checking in order button, label, plain-text editor, then
// single-line editor. Any other kind of widget is left unchanged, and so is a null control,
// because qobject_cast of null gives null.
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

// Searches depth-first by object name: each child's own subtree is searched before its next
// sibling, and the first match in child order wins. Children that are windows of their own are
// skipped along with their subtrees, so a dialog parented to a form never answers for that form's
// controls. Returns null when nothing matches.
QWidget* FindControl(QWidget* window, const QString& name) {
    for (QObject* child : window->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || widget->isWindow()) continue;
        if (widget->objectName() == name) return widget;
        if (QWidget* found = FindControl(widget, name)) return found;
    }
    return nullptr;
}

void LoadLangInFolder(Forms& forms) {
    RealFileSystem fs;
    QComboBox* box = forms.Form1->ComboBox1;
    // Adding the first item selects it and changes the box's text; the
    // stored position decides the choice, so no change event may fire here.
    const QSignalBlocker blocker(box);
    // Kept so that an empty box can go back to its design-time look: adding items to it selects
    // index 0 and replaces its text.
    const QString designText = box->currentText();
    const bool wasEmpty = box->count() == 0;
    box->addItems(FindLanguageNames(fs, forms.program));
    // Only a box that started empty is reset to "no selection" (index -1), keeping the design text
    // until the stored language is applied. A box that already had items is only appended to.
    if (wasEmpty) {
        box->setCurrentIndex(-1);
        box->setEditText(designText);
    }
}

QString ChosenLanguageFile(const Forms& forms) {
    const QComboBox* box = forms.Form1->ComboBox1;
    // With no selection the index is -1, and an empty name is passed on.
    const int index = box->currentIndex();
    return LanguageFilePath(forms.program, index >= 0 ? box->itemText(index) : QString());
}

void PromptStartup(Forms& forms) {
    // The names must be listed first, because the stored language is an index that is checked
    // against the item count. For example, a stored 4 with three files found leaves the box
    // unselected.
    LoadLangInFolder(forms);

    Settings settings;
    ReadPromptSettings(IniFile(SettingsPath(forms.program)), settings);
    forms.Form2->Edit1->setText(settings.firmwarePath);
    QComboBox* box = forms.Form1->ComboBox1;
    if (settings.language >= 0 && settings.language < box->count()) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(settings.language);
    }

    // The language file is read only after the stored index is applied, so the label and the
    // chooser title come in the stored language.
    const PromptTexts texts = ReadPromptTexts(IniFile(ChosenLanguageFile(forms)));
    forms.Form2->Label1->setText(texts.label);
    forms.Form1->folderChooserTitle = texts.chooserTitle;
}

void Lang(Forms& forms) {
    TForm1& main = *forms.Form1;
    // Slot 0 is null, so a row's form number 1 to 6 indexes Form1 to Form6 directly. A form not
    // yet created is also null here, and its rows are dropped.
    QWidget* const windows[] = {nullptr,           forms.Form1.get(), forms.Form2.get(), forms.Form3.get(),
                                forms.Form4.get(), forms.Form5.get(), forms.Form6.get()};
    const IniFile file(ChosenLanguageFile(forms));
    WalkLanguagePass(file, main.texts, [&](const LanguageRead& row, const QString& value) {
        QWidget* window = windows[row.form];
        if (window == nullptr) return;  // not created yet
        switch (row.target) {
            // A name with no matching control yields null, which SetControlText ignores.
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
                // The word depends on how many entries Form6 holds, and the count is zero while
                // Form6 does not exist.
                const auto count = static_cast<qsizetype>(forms.Form6 ? forms.Form6->Entries().size() : 0);
                SetControlText(FindControl(window, row.object.toString()), ListStateWord(main.texts, count));
                break;
            }
            // These rows change no widget in this pass.
            case LanguageTarget::Held:
            case LanguageTarget::ChooserTitle: break;
        }
    });
    // The deletion list is announced by its window's caption.
    if (forms.Form6) forms.Form6->GeneralList->setAccessibleName(forms.Form6->windowTitle());
}

}  // namespace vestrane
