// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/DeletionListModel.h"

#include <QWidget>

#include <vector>

class QListView;

namespace vestrane {

class Session;

/// The deletion list viewer: shows the session's deletion list (Add appends,
/// Clear empties, Delete walks it); docked under the main window with its
/// width on every show.
class DeletionListWindow : public QWidget {
    Q_OBJECT
public:
    /// `mainWindow`: the window it belongs to and is docked under.
    DeletionListWindow(Session& session, QWidget* mainWindow);
    ~DeletionListWindow() override;

    /// Each show: left and width of the main window, top at its bottom edge.
    void placeUnderMainWindow();

    const std::vector<ListEntry>& entries() const;
    DeletionListModel& model();

    QListView* listView;

    /// The texts in the current language; run on each language change.
    void retranslateUi();

    /// Looks again, in the background, at what every line names, for the
    /// marks; nothing while the window is hidden.
    void lookAtLines();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    /// Escape closes the window, as it closes a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setDesignTexts();

    Session& m_session;
    /// Only the last look started shows its marks.
    quint64 m_look = 0;
};

}  // namespace vestrane
