// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DeletionListWindow.h"

#include "engine/Settings.h"
#include "gui/Look.h"
#include "gui/MainWindow.h"
#include "gui/WindowSettings.h"
#include "gui/Windows.h"

#include <QListView>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vestrane {

DeletionListWindow::DeletionListWindow(Windows& windows)
    : QWidget(windows.mainWindow.get(), Qt::Tool), m_windows(windows) {
    setObjectName(QStringLiteral("deletionListWindow"));
    Look::SetDesignFont(this, 11, false);
    listView = new QListView(this);
    listView->setObjectName(QStringLiteral("listView"));
    listView->setModel(&m_model);
    listView->setSelectionMode(QAbstractItemView::SingleSelection);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the same height: the view then never measures the rows
    // it does not show.
    listView->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(listView);
    setDesignTexts();
    resize(m_windows.mainWindow->width(), 200);
}

void DeletionListWindow::setDesignTexts() {
    setWindowTitle(QStringLiteral("Список файлов для удаления"));
    listView->setAccessibleName(windowTitle());
}

void DeletionListWindow::startUp() {
    const Settings stored = RestoreWindowSettings(m_windows);
    m_windows.mainWindow->applyLanguage();
    FitMainWindowSizes(m_windows, stored);
}

void DeletionListWindow::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) placeUnderMainWindow();
    QWidget::showEvent(event);
}

void DeletionListWindow::placeUnderMainWindow() {
    const QRect main = m_windows.mainWindow->frameGeometry();
    resize(m_windows.mainWindow->width(), height());
    move(main.left(), main.top() + main.height());
}

}  // namespace vestrane
