// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/TForm3.h"

#include "app/Forms.h"
#include "app/Look.h"
#include "app/TForm1.h"
#include "engine/UserLists.h"
#include "platform/FileSystem.h"

#include <QListWidget>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vestrane {

// A child of the main window with the Qt::Tool flag; the flags set next replace the whole set,
// keeping Tool and adding only a title, a system menu, a minimize button and a close button.
TForm3::TForm3(Forms& forms) : QWidget(forms.Form1.get(), Qt::Tool), forms_(forms) {
    setObjectName(QStringLiteral("Form3"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    Look::SetDesignFont(this, 11, false);
    setMinimumSize(50, 100);
    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    // Items run top to bottom and continue in further columns, reached by
    // scrolling sideways, as a multi-column check list does.
    CheckListBox1->setFlow(QListView::TopToBottom);
    CheckListBox1->setWrapping(true);
    CheckListBox1->setResizeMode(QListView::Adjust);
    CheckListBox1->setUniformItemSizes(true);
    CheckListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CheckListBox1);
    SetDesignTexts();
    resize(300, 283);
}

void TForm3::SetDesignTexts() {
    setWindowTitle(QStringLiteral("Мои приложения"));
    CheckListBox1->setAccessibleName(windowTitle());
}

void TForm3::FormCreate() { LoadMyApp(); }

// Collects the texts already shown, lets MergeUserLists add the lists found in the program folder,
// then creates items only for names past the old count. Existing items are never rebuilt, so their
// ticks survive. The real disk is read here, not the session's file system.
void TForm3::LoadMyApp() {
    RealFileSystem fs;
    QStringList held;
    for (int i = 0; i < CheckListBox1->count(); ++i) held.append(CheckListBox1->item(i)->text());
    const int before = static_cast<int>(held.size());
    MergeUserLists(held, FindUserLists(fs, forms_.program));
    for (int i = before; i < held.size(); ++i) {
        auto* item = new QListWidgetItem(held[i], CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

QStringList TForm3::CheckedLists() const {
    QStringList names;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked) names.append(CheckListBox1->item(i)->text());
    return names;
}

// Spontaneous shows come from the window system, such as a restore after minimizing. Only shows
// the program asks for move the window, so a window the user has placed stays where it is after a
// restore.
void TForm3::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QWidget::showEvent(event);
}

// Example: a main window frame at x 100 with width 600 puts this window's left edge at x 700.
void TForm3::FormShow() {
    const QRect main = forms_.Form1->frameGeometry();
    move(main.left() + main.width(), main.top());
}

}  // namespace vestrane
