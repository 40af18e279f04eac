// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DeletionListWindow.h"

#include "gui/Look.h"
#include "gui/Session.h"
#include "gui/Texts.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"

#include <QEvent>
#include <QHideEvent>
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
    // What the lines name changes with the list and with the commands that
    // change the firmware.
    connect(&m_session, &Session::deletionListChanged, this, &DeletionListWindow::lookAtLines);
    connect(&m_session, &Session::firmwareFilesChanged, this, &DeletionListWindow::lookAtLines);
}

DeletionListWindow::~DeletionListWindow() {
    // A look posts its marks to this window: it may not outlive it.
    m_session.runner().StopBackground(this);
}

void DeletionListWindow::lookAtLines() {
    m_session.runner().CancelBackground(this);
    ++m_look;
    if (isHidden() || entries().empty()) return;
    // Looking may take long on a big list or a slow disk: it runs beside the
    // window, on a copy of the list.
    m_session.runner().RunThenCallback(
        this,
        [entries = entries(), disk = &m_session.disk()](const Work& work) {
            FirmwareLookup lookup(*disk);
            return LookAtLines(entries, lookup, work);
        },
        [this, look = m_look](const std::vector<LineLook>& looks) {
            if (look == m_look) model().setLooks(looks);
        });
}

void DeletionListWindow::hideEvent(QHideEvent* event) {
    // A hidden list is not looked at: it is looked at afresh when shown.
    if (!event->spontaneous()) {
        m_session.runner().CancelBackground(this);
        ++m_look;
    }
    QWidget::hideEvent(event);
}

void DeletionListWindow::setDesignTexts() {
    setWindowTitle(QStringLiteral("Список файлов для удаления"));
    listView->setAccessibleName(windowTitle());
}

void DeletionListWindow::retranslateUi() {
    setWindowTitle(Tr(key::listOfFilesToDelete));
    // The list is announced by the window's caption.
    listView->setAccessibleName(windowTitle());
    model().retranslate();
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
    if (!event->spontaneous()) {
        placeUnderMainWindow();
        lookAtLines();
    }
    QWidget::showEvent(event);
}

void DeletionListWindow::placeUnderMainWindow() {
    const QRect main = parentWidget()->frameGeometry();
    resize(parentWidget()->width(), height());
    Look::MoveOntoScreen(*this, {main.left(), main.top() + main.height()});
}

}  // namespace vestrane
