// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DeletionListWindow.h"

#include "gui/Look.h"
#include "gui/Session.h"
#include "gui/Texts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QListView>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vestrane {

DeletionListWindow::DeletionListWindow(Session& session, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool), m_session(session) {
    setObjectName(QStringLiteral("deletionListWindow"));
    Look::SetDesignFont(this, 11, false);
    listView = new QListView(this);
    listView->setObjectName(QStringLiteral("listView"));
    listView->setModel(&m_session.deletionList());
    listView->setSelectionMode(QAbstractItemView::SingleSelection);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the same height: the view then never measures the rows
    // it does not show.
    listView->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(listView);
    setDesignTexts();
    resize(mainWindow->width(), 200);
}

void DeletionListWindow::setDesignTexts() {
    setWindowTitle(QStringLiteral("Список файлов для удаления"));
    listView->setAccessibleName(windowTitle());
}

void DeletionListWindow::retranslateUi() {
    setWindowTitle(Tr(key::listOfFilesToDelete));
    // The list is announced by the window's caption.
    listView->setAccessibleName(windowTitle());
}

void DeletionListWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DeletionListWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslateUi();
}

const std::vector<ListEntry>& DeletionListWindow::entries() const { return m_session.deletionEntries(); }

DeletionListModel& DeletionListWindow::model() { return m_session.deletionList(); }

void DeletionListWindow::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) placeUnderMainWindow();
    QWidget::showEvent(event);
}

void DeletionListWindow::placeUnderMainWindow() {
    const QRect main = parentWidget()->frameGeometry();
    resize(parentWidget()->width(), height());
    Look::MoveOntoScreen(*this, {main.left(), main.top() + main.height()});
}

}  // namespace vestrane
