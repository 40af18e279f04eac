// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/DeletionListModel.h"

#include <QWidget>

#include <vector>

class QListView;

namespace vestrane {

class Forms;

/// The deletion list viewer: owns the deletion list (Add appends, Clear
/// empties, Delete walks it) and shows it; docked under the main window
/// with its width on every show.
class TForm6 : public QWidget {
    Q_OBJECT
public:
    explicit TForm6(Forms& forms);

    /// Creation: restores the stored sizes and options of the windows, then
    /// applies the chosen language to every window.
    void FormCreate();
    /// Each show: left and width of the main window, top at its bottom edge.
    void FormShow();

    const std::vector<ListEntry>& Entries() const { return model_.Entries(); }
    DeletionListModel& GeneralListModel() { return model_; }

    QListView* GeneralList;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetDesignTexts();

    Forms& forms_;
    DeletionListModel model_;
};

}  // namespace vestrane
