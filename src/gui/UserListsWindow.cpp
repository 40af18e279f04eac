// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/UserListsWindow.h"

#include "engine/UserLists.h"
#include "gui/FocusReturn.h"
#include "gui/Guard.h"
#include "gui/Look.h"
#include "gui/PackagesDialog.h"
#include "gui/Session.h"
#include "gui/Texts.h"
#include "platform/FileSystem.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace vestrane {

UserListsWindow::UserListsWindow(Session& session, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool), m_session(session) {
    setObjectName(QStringLiteral("userListsWindow"));
    // These flags replace the ones given to the base constructor; with CustomizeWindowHint, only
    // the listed title-bar buttons show, so there is no maximize button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    Look::SetDesignFont(this, 11, false);
    setMinimumSize(50, 100);
    listsWidget = new QListWidget(this);
    listsWidget->setObjectName(QStringLiteral("listsWidget"));
    // Items run top to bottom and continue in further columns, reached by
    // scrolling sideways, as a multi-column check list does.
    listsWidget->setFlow(QListView::TopToBottom);
    listsWidget->setWrapping(true);
    listsWidget->setResizeMode(QListView::Adjust);
    // Every row has one height, so fitColumns can measure row 0 alone.
    listsWidget->setUniformItemSizes(true);
    listsWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    fromPackageButton = new QPushButton(Tr(key::fromPackage), this);
    fromPackageButton->setObjectName(QStringLiteral("fromPackageButton"));
    connect(fromPackageButton, &QPushButton::clicked, this, [this] { Guarded(this, [this] { fromPackage(); }); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(listsWidget);
    layout->addWidget(fromPackageButton);
    // When the session's ticks do not equal the items' ticks after the call, the items are reset
    // from the session. That happens whether the change was refused or the session holds them
    // otherwise. The comparison also checks the order.
    connect(listsWidget, &QListWidget::itemChanged, this, [this] {
        Guarded(this, [this] { m_session.setTickedUserLists(tickedLists()); });
        if (tickedLists() != m_session.tickedUserLists()) showTicks();
    });
    connect(&m_session, &Session::userListsChanged, this, [this] { Guarded(this, [this] { loadUserLists(); }); });
    setDesignTexts();
    // The size is set first so fitColumns measures the real list width.
    resize(300, 283);
    fitColumns();
}

void UserListsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The columns follow the list's width on every resize.
    fitColumns();
}

void UserListsWindow::fitColumns() {
    // A further column is a whole list width to the right, so a long name
    // is never cut by its neighbour and one column shows at a time.
    const int width = std::max(1, listsWidget->width() - 2 * listsWidget->frameWidth());
    // With no items, row 0 gives no usable height, so the font's line height sets the smallest
    // height.
    const int height = std::max(listsWidget->sizeHintForRow(0), listsWidget->fontMetrics().height());
    // The grid is set only when it differs, so a resize that keeps the size does not lay the items
    // out again.
    if (listsWidget->gridSize() != QSize(width, height)) listsWidget->setGridSize(QSize(width, height));
}

void UserListsWindow::setDesignTexts() {
    // The design caption shows until the first language change. The list is named by the caption.
    setWindowTitle(QStringLiteral("Мои приложения"));
    listsWidget->setAccessibleName(windowTitle());
}

void UserListsWindow::loadUserLists() {
    FileSystem& fs = m_session.disk();
    QStringList held;
    // The names already shown go first, so the merge can only add after them.
    for (int i = 0; i < listsWidget->count(); ++i) held.append(listsWidget->item(i)->text());
    const int before = static_cast<int>(held.size());
    MergeUserLists(held, FindUserLists(fs, m_session.program()));
    // Only names past the old count become items. With 3 items and a merged list of 5, items 3 and
    // 4 are added and the first three keep their place and ticks.
    for (int i = before; i < held.size(); ++i) {
        auto* item = new QListWidgetItem(held[i], listsWidget);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // An explicit check state makes the check box show on the new item.
        item->setCheckState(Qt::Unchecked);
    }
    // The first item may only now give a row height.
    fitColumns();
}

void UserListsWindow::showTicks() {
    // A refused change: the items show the session's ticks again.
    const QSignalBlocker blocker(listsWidget);
    for (int i = 0; i < listsWidget->count(); ++i) {
        QListWidgetItem* item = listsWidget->item(i);
        item->setCheckState(m_session.tickedUserLists().contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList UserListsWindow::tickedLists() const {
    QStringList names;
    for (int i = 0; i < listsWidget->count(); ++i)
        if (listsWidget->item(i)->checkState() == Qt::Checked) names.append(listsWidget->item(i)->text());
    return names;
}

void UserListsWindow::retranslateUi() {
    setWindowTitle(Tr(key::myApplications));
    // The list is announced by the window's caption.
    listsWidget->setAccessibleName(windowTitle());
    fromPackageButton->setText(Tr(key::fromPackage));
}

void UserListsWindow::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape closes the window; with any modifier, the key goes to the base handler.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UserListsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslateUi();
}

void UserListsWindow::fromPackage() {
    // The session's idle check runs before any dialog is built.
    m_session.requireIdle();
    PackagesDialog dialog(m_session.runner(), m_session.program(), m_session.firmwareFolder(),
                          PackageTexts::read(Texts::Current()), m_session.texts, this);
    // Lists the dialog saves appear at once as new, unticked items.
    connect(&dialog, &PackagesDialog::listsSaved, this, [this] { loadUserLists(); });
    // The FocusReturn is held for the whole dialog run.
    const FocusReturn focus(this);
    // The dialog opens only if it loaded.
    if (dialog.load()) dialog.exec();
}

void UserListsWindow::showEvent(QShowEvent* event) {
    // Only shows the program asks for are placed; spontaneous shows come from the window system,
    // such as a restore from minimized, and keep the window where it is.
    if (!event->spontaneous()) placeBesideMainWindow();
    QWidget::showEvent(event);
}

void UserListsWindow::placeBesideMainWindow() {
    const QRect main = parentWidget()->frameGeometry();
    // A main frame at (100, 50) that is 800 wide puts this window's top-left at (900, 50).
    Look::MoveOntoScreen(*this, {main.left() + main.width(), main.top()});
}

}  // namespace vestrane
