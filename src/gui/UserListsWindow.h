// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

class QListWidget;

namespace vestrane {

class Windows;

/// My applications: one checkable item per user list in "MyApp". The ticks
/// last while the program runs, also while the window is hidden.
class UserListsWindow : public QWidget {
    Q_OBJECT
public:
    explicit UserListsWindow(Windows& windows);

    void startUp();
    /// Each show: beside the main window's right edge, level with its top.
    void placeBesideMainWindow();

    /// Appends every user list in "MyApp" not listed yet, unticked; items
    /// already there keep their place and their ticks.
    void loadUserLists();

    /// The names of the ticked items, in item order.
    QStringList tickedLists() const;

    QListWidget* listsWidget;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setDesignTexts();

    Windows& m_windows;
};

}  // namespace vestrane
