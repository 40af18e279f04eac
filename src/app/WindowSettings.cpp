// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowSettings.h"

#include "app/Forms.h"
#include "app/Guard.h"
#include "app/TForm1.h"
#include "dialogs/TForm6.h"
#include "engine/Settings.h"
#include "lists/TForm3.h"
#include "lists/TForm5.h"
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

// The layout is activated before the resize so that the window's size limits reflect its current
// texts. It is activated again after the resize so the splitter has its new width before
// SetPanelWidths reads it. Only the width is restored; the height stays as it is.
void SetMainWidth(TForm1& main, const Settings& settings) {
    // A window not shown yet does not hear that its texts changed: make its
    // layout measure them again before the width is checked against them.
    for (QWidget* child : main.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow()) child->updateGeometry();
    if (QLayout* layout = main.layout()) layout->activate();
    main.resize(settings.mainWidth, main.height());
    if (QLayout* layout = main.layout()) layout->activate();
}

void SetPanelWidths(TForm1& main, const Settings& settings) {
    // Panel8 takes what the others leave; its stored width only fills the list.
    QList<int> widths{settings.panel2Width,
                      settings.panel3Width,
                      settings.panel4Width,
                      settings.panel5Width,
                      std::max(settings.panel7Width, kPanel7MinimumWidth),
                      settings.panel8Width};
    const int others = widths[0] + widths[1] + widths[2] + widths[3] + widths[4];
    // Six panels have five handles between them.
    const int handles = main.PanelSplitter->handleWidth() * 5;
    widths[5] = std::max(main.PanelSplitter->width() - others - handles, main.Panel8->minimumWidth());
    main.PanelSplitter->setSizes(widths);
}

}  // namespace

// Reads the settings file and applies the window sizes and check states. The settings are returned
// so that the caller can fit the sizes again later.
Settings RestoreWindowSettings(Forms& forms) {
    Settings settings;
    ReadWindowSettings(IniFile(SettingsPath(forms.program)), settings);
    TForm1& main = *forms.Form1;

    // The panels share the main window's width, so it comes first.
    SetMainWidth(main, settings);
    // Form3 gets both width and height back; Form6 below keeps its current width and restores only
    // its height.
    forms.Form3->resize(settings.myAppWidth, settings.myAppHeight);
    SetPanelWidths(main, settings);
    main.CheckBox10->setChecked(settings.delEmptyFolder);
    forms.Form5->CheckBox1->setChecked(settings.langList);
    forms.Form6->resize(forms.Form6->width(), settings.listHeight);
    return settings;
}

// Repeats only the main width and the panel split, which depend on the layout at the time of the
// call.
void FitMainWindowSizes(Forms& forms, const Settings& settings) {
    SetMainWidth(*forms.Form1, settings);
    SetPanelWidths(*forms.Form1, settings);
}

// Mirrors what is read back. The language is the combo box index, which is -1 when nothing is
// chosen, and every width is the widget's size at the moment of the call.
Settings CurrentSettings(const Forms& forms) {
    const TForm1& main = *forms.Form1;
    Settings settings;
    settings.firmwarePath = main.Edit1->text();
    settings.language = main.ComboBox1->currentIndex();
    settings.mainWidth = main.width();
    settings.myAppWidth = forms.Form3->width();
    settings.myAppHeight = forms.Form3->height();
    settings.panel2Width = main.Panel2->width();
    settings.panel3Width = main.Panel3->width();
    settings.panel4Width = main.Panel4->width();
    settings.panel5Width = main.Panel5->width();
    settings.panel7Width = main.Panel7->width();
    settings.panel8Width = main.Panel8->width();
    settings.listHeight = forms.Form6->height();
    settings.delEmptyFolder = main.CheckBox10->isChecked();
    settings.langList = forms.Form5->CheckBox1->isChecked();
    return settings;
}

bool SaveSettings(Forms& forms) {
    // Becomes true only when the lambda runs to its end after WriteSettings returns. If the lambda
    // is left early, false is the result.
    bool saved = false;
    Guarded(forms.Form1.get(), [&] {
        IniFile file(SettingsPath(forms.program));
        WriteSettings(file, CurrentSettings(forms));
        saved = true;
    });
    return saved;
}

}  // namespace vestrane
