// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/DeletionListModel.h"

#include <QWidget>

#include <vector>

class QListView;

namespace vestrane {

class Windows;

/// The deletion list viewer: owns the deletion list (Add appends, Clear
/// empties, Delete walks it) and shows it; docked under the main window
/// with its width on every show.
class DeletionListWindow : public QWidget {
    Q_OBJECT
public:
    explicit DeletionListWindow(Windows& windows);

    /// Creation: restores the stored sizes and options of the windows, then
    /// applies the chosen language to every window.
    void startUp();
    /// Each show: left and width of the main window, top at its bottom edge.
    void placeUnderMainWindow();

    const std::vector<ListEntry>& entries() const { return m_model.entries(); }
    DeletionListModel& model() { return m_model; }

    QListView* listView;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setDesignTexts();

    Windows& m_windows;
    DeletionListModel m_model;
};

}  // namespace vestrane
