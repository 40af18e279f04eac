// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/PackagesDialog.h"

#include <QStringList>
#include <QWidget>

class QListWidget;
class QPushButton;

namespace vestrane {

class Session;

/// My applications: one checkable item per user list in "MyApp", a view of
/// the session's user-list ticks. The ticks last while the program runs,
/// also while the window is hidden; a list created meanwhile is added.
class UserListsWindow : public QWidget {
    Q_OBJECT
public:
    /// `mainWindow`: the window it belongs to and is placed beside.
    UserListsWindow(Session& session, QWidget* mainWindow);

    /// Each show: beside the main window's right edge, level with its top.
    void placeBesideMainWindow();

    /// Appends every user list in "MyApp" not listed yet, unticked; items
    /// already there keep their place and their ticks.
    void loadUserLists();

    /// The names of the ticked items, in item order.
    QStringList tickedLists() const;

    QListWidget* listsWidget;
    /// Opens the firmware's packages to save them as user lists.
    QPushButton* fromPackageButton;

    /// The texts in the current language; run on each language change.
    void retranslateUi();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    /// Escape closes the window, as it closes a dialog.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Makes every column of the list as wide as the list itself.
    void fitColumns();
    void setDesignTexts();
    void fromPackage();
    /// The items' check marks from the session's ticks.
    void showTicks();

    Session& m_session;
};

}  // namespace vestrane
