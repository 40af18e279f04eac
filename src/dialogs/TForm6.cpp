// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TForm6.h"

#include "app/Forms.h"
#include "app/Look.h"
#include "app/TForm1.h"
#include "app/WindowSettings.h"
#include "engine/Settings.h"

#include <QListView>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vestrane {

// Form1 is the parent and Qt::Tool is the window flag, so the list is a separate tool window tied
// to the main window rather than a child drawn inside it.
TForm6::TForm6(Forms& forms) : QWidget(forms.Form1.get(), Qt::Tool), forms_(forms) {
    setObjectName(QStringLiteral("Form6"));
    Look::SetDesignFont(this, 11, false);
    GeneralList = new QListView(this);
    GeneralList->setObjectName(QStringLiteral("GeneralList"));
    GeneralList->setModel(&model_);
    GeneralList->setSelectionMode(QAbstractItemView::SingleSelection);
    GeneralList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the same height: the view then never measures the rows
    // it does not show.
    GeneralList->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GeneralList);
    SetDesignTexts();
    // It starts as wide as the main window and 200 pixels high; FormShow later changes only the
    // width and position and keeps whatever height the window has then.
    resize(forms_.Form1->width(), 200);
}

void TForm6::SetDesignTexts() {
    setWindowTitle(QStringLiteral("Список файлов для удаления"));
    GeneralList->setAccessibleName(windowTitle());
}

void TForm6::FormCreate() {
    // The stored settings are read before Lang runs and handed to FitMainWindowSizes after it, so
    // the sizes are fitted from the values read before the language changed.
    const Settings stored = RestoreWindowSettings(forms_);
    forms_.Form1->Lang();
    FitMainWindowSizes(forms_, stored);
}

void TForm6::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, such as restoring a minimised window, and
    // leave the window where the user put it; only shows the program asks for dock it again.
    if (!event->spontaneous()) FormShow();
    QWidget::showEvent(event);
}

void TForm6::FormShow() {
    // frameGeometry includes the title bar and frame, so top plus height is the outer bottom edge:
    // a main window at top 100 whose frame is 600 high puts this window's top at 700.
    const QRect main = forms_.Form1->frameGeometry();
    resize(forms_.Form1->width(), height());
    move(main.left(), main.top() + main.height());
}

}  // namespace vestrane
